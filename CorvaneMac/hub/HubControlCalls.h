#pragma once

#include "hub/HubClient.h"
#include "hub/HubState.h"
#include "hub/MacVoiceCatalog.h"
#include "hub/MachineInfo.h"
#include "hub/SessionCard.h"
#include "platform/CancelToken.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The calls that change a setting on the hub. Each sends a JSON body of at most 4,096 bytes
// (a larger one throws MacVoiceRequestError 413 "body_too_large" unsent), reads the reply through
// the bounded reader (524,288 bytes) and counts the change done only when a 200 reply confirms it:
// an unreadable or unconfirming 200 throws MacAcknowledgementError, a 401 HubError (unauthorized),
// any other status the hub's refusal as MacVoiceRequestError (or MacAcknowledgementError when the
// body names none). Builder, reader and transport failures pass through; nothing is retried and
// no local state changes.
class HubControlCalls final {
public:
    // The push-to-talk listening beat; turning it off may name the card the capture answered.
    // Gives the listening state the hub acknowledged, none when it did not state one.
    static QCoro::Task<std::optional<bool>> setListening(HubClient client, bool on,
                                                         std::optional<SessionCard> answered, CancelToken token = {});
    // Skips the line being spoken.
    static QCoro::Task<> skip(HubClient client, CancelToken token = {});
    // Chooses the speaker device; gives the hub's state once it names that speaker.
    static QCoro::Task<HubState> setSpeaker(HubClient client, QString id, CancelToken token = {});
    // Mutes or unmutes; gives the hub's state once it shows that value.
    static QCoro::Task<HubState> setMuted(HubClient client, bool muted, CancelToken token = {});
    // Deletes the enrolled voiceprint; done once the hub reports none enrolled.
    static QCoro::Task<> deleteVoiceprint(HubClient client, CancelToken token = {});
    // Sets how a machine summarises its replies (a long request). The origin must be 1 to 64 of
    // a-z, 0-9 and "-", else HubError (badResponse) and nothing is sent; the model goes only with
    // the mode "local". Gives the setting the hub confirmed, with its local models.
    static QCoro::Task<SummarySetting> setSummary(HubClient client, QString origin, QString mode,
                                                  std::optional<QString> model, CancelToken token = {});
    // Sets the default voice, or with an agent key that agent's voice ("default": the default
    // voice), as a long request. Gives the catalog the hub reports afterwards; see
    // voiceAcknowledgement.
    static QCoro::Task<MacVoiceCatalog> setVoice(HubClient client, QString voice, std::optional<QString> agent,
                                                 CancelToken token = {});
    // Sets the hub's speech language, as a long request; gives the language the hub now uses (see
    // languageAcknowledgement).
    static QCoro::Task<QString> setLanguage(HubClient client, QString language, CancelToken token = {});

    // The catalog of a 200 reply to setVoice when it shows the voice sent, byte for byte in UTF-8:
    // the agent's entry under the key exactly as sent ("default" when it has none), else the
    // default voice. MacAcknowledgementError when it does not or cannot be read.
    static MacVoiceCatalog voiceAcknowledgement(const QByteArray& body, const QString& voice,
                                                const std::optional<QString>& agent);
    // The language of a 200 reply to setLanguage when it is the one sent (canonically equivalent
    // text counts as the same); MacAcknowledgementError otherwise.
    static QString languageAcknowledgement(const QByteArray& body, const QString& language);
};
