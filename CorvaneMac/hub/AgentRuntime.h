#pragma once

#include <QString>

#include <optional>

// The family of an agent's runtime, as the hub's records name it.
enum class AgentRuntimeKind { claude, codex, antigravity, local, other, empty };

// Classifies a runtime by its trimmed, lower-cased text; the families are tried in the order of
// the enumeration, so "claude-codex" is `claude`. An absent runtime is `empty`.
AgentRuntimeKind agentRuntimeKind(const std::optional<QString>& runtime);

// The runtime as labels show it: exactly "local" and "antigravity" get their names, anything else
// is shown trimmed; absent stays absent.
std::optional<QString> agentRuntimeDisplayName(const std::optional<QString>& runtime);

// The short label of an agent: "Claude" and "Codex" for those families, else its display name
// cleaned and cut to 256 characters; absent without an agent.
std::optional<QString> agentRuntimeLabel(const std::optional<QString>& agent);
