#pragma once

#include "hub/HubClient.h"
#include "hub/MacVoiceCatalog.h"
#include "platform/CancelToken.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

// The two reads only the voice settings make: the agent names of one machine and a voice's sample.
// Nothing is retried and no state changes.
class HubVoiceReads final {
public:
    // The most a reply to agentNames may hold.
    static constexpr qint64 AgentNamesLimit = 524'288;
    // The most a voice sample may hold, announced or read.
    static constexpr qint64 SampleLimit = 2'000'000;

    // The names of one machine's agents, local models and found agents by agent key, read from its
    // catalog. The origin must be 1 to 64 of a-z, 0-9 and "-", else HubError (badResponse) and
    // nothing is sent; failures of the sender pass through, and the reply is judged by
    // agentNamesFrom.
    static QCoro::Task<QMap<QString, QString>> agentNames(HubClient client, QString origin, CancelToken token = {});

    // A machine catalog reply reduced to names: its agents, then its remote models, then its found
    // agents (by "id"), a later entry replacing an earlier one of the same key and an entry without
    // a name naming itself. Keys that are empty, longer than 128 bytes of UTF-8 or not clean are
    // dropped; names are kept as received. Throws DecodeError for a reply of another shape, and
    // HubError (badResponse) when it names another origin.
    static QMap<QString, QString> agentNamesFrom(const QByteArray& body, const QString& origin);

    // The voice's sample, an MPEG-4 audio file of at most SampleLimit bytes, read as a stream on
    // the client's own session, else the shared 15-second one. A voice without a preview path
    // throws HubError (badResponse) unsent. A 401 throws HubError (unauthorized), a 503
    // MacVoiceRequestError (503, "voice_unavailable"); any other status but 200, a type other than
    // "audio/mp4" or "audio/x-m4a", or a sample longer than the limit throws HubError
    // (badResponse). Transport failures pass through.
    static QCoro::Task<QByteArray> voicePreview(HubClient client, MacVoiceCatalog::Voice voice, CancelToken token = {});
};
