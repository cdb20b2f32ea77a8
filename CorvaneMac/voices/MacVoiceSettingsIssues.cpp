// MacVoiceSettingsModel: issues, their titles and texts, the guard of stale writes, and how a failed
// write becomes an issue.
#include "voices/MacVoiceSettingsModel.h"

#include "hub/CleanedText.h"
#include "hub/HubError.h"
#include "hub/MacControlRefusal.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "voices/VoiceDisplayNames.h"

using namespace Qt::StringLiterals;

namespace {

// What a failed write means for its field.
struct WriteFailure {
    // Turns a failed write into an issue for its field and into the state changes that go with it.
    // writeFailure sorts the exception into a message, an effect and whether to reload;
    // handleWriteFailure publishes the message, applies the effect and, if asked, reads the
    // catalog and hub state again. Issues sit in m_issues with the newest last, and setIssue keeps
    // one per field. isCurrentWrite tells whether a write's answer still counts.
    enum class Effect { none, rejectPairing, denyWrites, rejectValue };

    const char* message;
    const char* table;
    Effect effect = Effect::none;
    bool reload = true;
};

constexpr const char* PairAgain = "Pair this Mac again to change voice settings.";

// The status decides first, then the code. A 409 or 503 with a code not listed leaves the switch
// and gets the general message with a reload, as does a status without a case of its own.
WriteFailure refusalFailure(const MacVoiceRequestError& refusal)
{
    using Effect = WriteFailure::Effect;
    // A refusal without a code matches none of the codes below.
    const QString code = refusal.code.value_or(QString());
    switch (refusal.status) {
    case 400:
        return {"The hub refused this setting. Review your selection and try again.", DefaultStringTable};
    case 401:
        return {PairAgain, "MacPolish", Effect::rejectPairing, false};
    case 403:
        return {"Voice changes are turned off for this Mac.", "MacPolish", Effect::denyWrites, false};
    case 409:
        if (code == "language_not_installed"_L1)
            return {"Install or repair this language on the hub.", DefaultStringTable};
        if (code == "settings_busy"_L1)
            return {"The hub is still busy. Try again.", "MacPolish"};
        break;
    case 413:
        return {"This selection is too large to send. Choose another value.", "MacPolish", Effect::rejectValue, false};
    case 503:
        if (code == "voice_unavailable"_L1)
            return {"This voice is unavailable. Try again once it is installed.", DefaultStringTable};
        if (code == "language_unavailable"_L1)
            return {"The hub couldn’t use this language. Try again.", DefaultStringTable};
        break;
    default:
        break;
    }
    return {"Couldn’t save voice settings. Try again.", DefaultStringTable};
}

WriteFailure writeFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HubError& hubError) {
        // Other kinds of HubError leave the try block and end at the general message.
        if (hubError.kind() == HubError::Kind::unauthorized)
            return {PairAgain, "MacPolish", WriteFailure::Effect::rejectPairing, false};
    } catch (const MacVoiceRequestError& refusal) {
        return refusalFailure(refusal);
    } catch (...) {
    }
    return {"Couldn’t save voice settings. Try again.", DefaultStringTable};
}

}  // namespace

void MacVoiceSettingsModel::setIssue(const QString& message, const Field& field, bool unconfirmed)
{
    QList<FieldIssue> issues = m_issues;
    // The field's earlier issue goes and the new one is appended, so its field also becomes the
    // newest.
    issues.removeIf([&field](const FieldIssue& issue) { return issue.field == field; });
    const QString shown = unconfirmed ? message : fieldTitle(field) + u" — "_s + message;
    issues.append({field, shown, unconfirmed});
    setIssues(std::move(issues));
    // Raised even if setIssues found no difference: the same failure twice in a row leaves the
    // list equal and emits no issuesChanged, yet the version still moves.
    raiseIssueVersion();
}

QString MacVoiceSettingsModel::fieldTitle(const Field& field) const
{
    switch (field.kind) {
    case Field::Kind::defaultVoice:
        return localized("Default voice");
    case Field::Kind::language:
        return localized("Speech language");
    case Field::Kind::summary:
        return localized("Long replies");
    case Field::Kind::agent:
        break;
    }
    const QString name = m_agents.value(field.agent, voiceAgentDisplayName(field.agent));
    return localized("Voice for %1").arg(cleanedAndCut(name));
}

void MacVoiceSettingsModel::setConfirmationIssue(const Field& field, const std::optional<QString>& hubValue)
{
    const QString message = hubValue
        ? localized("Couldn’t confirm. The hub reports %1.", "MacTalkDelivery").arg(*hubValue)
        : localized("Couldn’t confirm. Couldn’t reach the hub.", "MacTalkDelivery");
    setIssue(message, field, true);
}

QString MacVoiceSettingsModel::voiceLabel(const MacVoiceCatalog& catalog, const std::optional<QString>& agent)
{
    if (!agent)
        return catalog.label(catalog.defaultVoice);
    // An agent without an entry follows the default voice, so it gets that title and not the label
    // of the voice behind it.
    const auto voice = catalog.byAgent.constFind(*agent);
    return voice == catalog.byAgent.cend() ? localized("Default voice") : catalog.label(*voice);
}

bool MacVoiceSettingsModel::isCurrentWrite(qint64 write, const Pairing& pairing, const CancelToken& token) const
{
    const std::optional<HubClient> client = m_hub->client();
    // A newer write or a pairing reset changes m_writeID, while m_refusedWrite rules out a write
    // that cost the pairing although its number is still the latest.
    return write == m_writeID && write != m_refusedWrite && client && client->pairing() == pairing &&
           !token.isCancelled();
}

QCoro::Task<> MacVoiceSettingsModel::handleWriteFailure(std::exception_ptr error, Field field, QString sentValue,
                                                        Pairing pairing, qint64 write, CancelToken token)
{
    const WriteFailure failure = writeFailure(error);
    setIssue(localized(failure.message, failure.table), field, false);
    switch (failure.effect) {
    case WriteFailure::Effect::none:
        break;
    case WriteFailure::Effect::rejectPairing:
        // Marked before the hub model is told, so isCurrentWrite is already false for this write
        // when rejectPairing runs.
        m_refusedWrite = write;
        m_hub->rejectPairing(pairing);
        break;
    case WriteFailure::Effect::denyWrites:
        setWriteDenied(true);
        break;
    case WriteFailure::Effect::rejectValue: {
        QHash<Field, QString> rejected = m_rejectedSelections;
        // commitSelection compares with this entry and won't send the same value for the field
        // again until noteEdit drops it.
        rejected.insert(field, sentValue);
        setRejectedSelections(std::move(rejected));
        break;
    }
    }
    if (!failure.reload)
        co_return;
    const QPointer<MacVoiceSettingsModel> guard(this);
    try {
        co_await m_hub->loadVoiceCatalog(false);
    } catch (...) {
        // The issue stays whatever the reload gives.
    }
    // A newer write or another pairing makes this refresh pointless.
    if (!guard || write != m_writeID || !hubHasPairing(pairing))
        co_return;
    co_await m_hub->refresh(false, token);
}
