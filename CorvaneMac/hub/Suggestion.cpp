#include "hub/Suggestion.h"

#include "hub/CleanedText.h"
#include "hub/DisplayText.h"
#include "hub/JsonReader.h"

using namespace Qt::StringLiterals;

namespace {

// Works out the derived risk flags from what the hub reported.
void judgeRisk(Suggestion& s, bool tripwireKeyPresent)
{
    const bool verificationFlags = s.verification && *s.verification != u"off" && *s.verification != u"pass";
    const bool flagged = verificationFlags || looksLikeShellCommand(s.message) || looksLikeShellCommand(s.transcript);
    const bool risk = s.reportedRisk.value_or(true);
    if (!s.autoSendVoice && tripwireKeyPresent)
        s.autoSendVoice = false;
    s.rejectedSpeaker = s.verification == u"reject"_s;
    if (s.reportedTripwire)
        s.tripwireRisky = *s.reportedTripwire;
    else
        s.tripwireRisky = flagged || (!s.autoSendVoice && risk);
    s.risky = risk || flagged || s.reportedTripwire == true || s.autoSendVoice == false;
}

} // namespace

Suggestion Suggestion::decode(const QJsonValue& json)
{
    const JsonReader in(json, "Suggestion");
    Suggestion s;
    s.transcript = sanitizedDisplayText(in.optional<QString>("transcript").value_or(QString()));
    s.address = cleaned(in.optional<QString>("address"));
    const QString sentMessage = in.optional<QString>("message").value_or(QString());
    s.message = sanitizedDisplayText(sentMessage);
    if (isCleanDisplayText(sentMessage))
        s.wakeMessage = sentMessage;
    s.wakeAutoSend = in.tried<bool>("wake_auto_send", false);
    s.ownerEnrolled = in.tried<bool>("owner_enrolled", false);
    s.wakeTicket = in.tried<QString>("wake_ticket");
    if (s.wakeTicket && !isCleanBoundedDisplayText(*s.wakeTicket))
        s.wakeTicket.reset();
    s.verdict = in.required<QString>("verdict");
    s.verification = in.tried<QString>("verification");
    if (in.contains("risky"))
        s.reportedRisk = in.tried<bool>("risky", true);
    s.reportedTripwire = in.tried<bool>("tripwire_risky");
    if (in.contains("auto_send_voice"))
        s.autoSendVoice = in.tried<bool>("auto_send_voice", false);
    judgeRisk(s, in.contains("tripwire_risky"));
    s.candidates = in.optional<QList<SessionCard>>("candidates").value_or(QList<SessionCard>());
    s.sessions = in.optional<QList<SessionCard>>("sessions").value_or(QList<SessionCard>());
    s.card = in.optional<QString>("card");
    s.index = in.optional<qint64>("index");
    s.echo = cleaned(in.optional<QString>("echo"));
    s.speechStatus = in.optional<QString>("status");
    s.uncertain = in.tried<bool>("uncertain", false);
    s.cooldownSeconds = in.tried<double>("cooldown_seconds");
    return s;
}
