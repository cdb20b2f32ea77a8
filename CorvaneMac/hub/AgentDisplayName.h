#pragma once

#include <QString>

#include <optional>

// The name shown for the agent id that the hub sends with a thread: the known agents by their
// names, a mixed-case id as written, any other id with its first character upper-cased. None for a
// missing or blank id.
std::optional<QString> agentDisplayName(const std::optional<QString>& agent);
