#include "hub/StartedThread.h"

#include "hub/JsonReader.h"
#include "platform/StringTable.h"

StartedThread StartedThread::decode(const QJsonValue& json)
{
    const JsonReader in(json, "StartedThread");
    return {in.required<QString>("origin"), in.required<QString>("thread"), in.required<SessionCard>("session"),
            in.tried<QString>("receipt"), in.optional<bool>("replayed")};
}

QString NoAgentError::localizedDescription() const
{
    return localized("No agent on this machine can run commands. Install Claude Code or Codex, or see the setup guide.");
}
