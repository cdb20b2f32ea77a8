#pragma once

#include <QString>

#include <optional>

// The voice draft of a routed capture: the hub's message made safe to show and trimmed. When the
// capture extends an earlier draft (`prefix`) that the routed text did not already carry
// (`continued` false), the draft is that earlier draft, a space and the message.
QString joinedVoiceDraft(const QString& message, const std::optional<QString>& prefix, bool continued);
