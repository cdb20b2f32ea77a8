#include "hub/AgentRuntime.h"

#include "hub/CleanedText.h"
#include "platform/TextHelpers.h"

using namespace Qt::StringLiterals;

AgentRuntimeKind agentRuntimeKind(const std::optional<QString>& runtime)
{
    const QString text = trimmedWhiteSpace(runtime.value_or(QString())).toLower();
    if (text.isEmpty())
        return AgentRuntimeKind::empty;
    if (text.contains("claude"_L1))
        return AgentRuntimeKind::claude;
    if (text.contains("codex"_L1))
        return AgentRuntimeKind::codex;
    if (text.contains("antigravity"_L1) || text.contains("gemini"_L1))
        return AgentRuntimeKind::antigravity;
    if (text == "local"_L1 || text.startsWith("local "_L1) || text.contains("ollama"_L1))
        return AgentRuntimeKind::local;
    return AgentRuntimeKind::other;
}

std::optional<QString> agentRuntimeDisplayName(const std::optional<QString>& runtime)
{
    if (!runtime)
        return std::nullopt;
    const QString text = trimmedWhiteSpace(*runtime);
    if (text == "local"_L1)
        return u"Local chat"_s;
    if (text == "antigravity"_L1)
        return u"Antigravity"_s;
    return text;
}

std::optional<QString> agentRuntimeLabel(const std::optional<QString>& agent)
{
    switch (agentRuntimeKind(agent)) {
    case AgentRuntimeKind::claude:
        return u"Claude"_s;
    case AgentRuntimeKind::codex:
        return u"Codex"_s;
    default:
        return cleanedAndCut(agentRuntimeDisplayName(agent));
    }
}
