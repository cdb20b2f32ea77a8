#include "hub/AgentDisplayName.h"

#include "hub/AgentRuntime.h"
#include "platform/TextHelpers.h"

#include <QHash>

using namespace Qt::StringLiterals;

std::optional<QString> agentDisplayName(const std::optional<QString>& agent)
{
    static const QHash<QString, QString> known{
        {u"codex"_s, u"Codex"_s},   {u"claude"_s, u"Claude"_s},     {u"antigravity"_s, u"Antigravity"_s},
        {u"gemini"_s, u"Gemini"_s}, {u"local"_s, u"Local chat"_s}, {u"local chat"_s, u"Local chat"_s},
    };
    const std::optional<QString> runtime = agentRuntimeDisplayName(agent);
    if (!runtime)
        return std::nullopt;
    const QString name = trimmedWhiteSpace(*runtime);
    if (name.isEmpty())
        return std::nullopt;
    const QString lowered = name.toLower();
    if (const auto found = known.constFind(lowered); found != known.cend())
        return *found;
    if (lowered != name)
        return name;
    const QString first = graphemePrefix(name, 1);
    return first.toUpper() + name.sliced(first.size());
}
