#pragma once

#include "hub/HubClient.h"
#include "hub/HubState.h"
#include "hub/MacVoiceCatalog.h"
#include "platform/CancelToken.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

// The hub reads only the hub model makes: the voice catalog, the voiceprint status and the raw
// pending lists. Bounded reads answer 401 with HubError unauthorized and any other status but
// 200 with HubError http (that status, an empty message); decoding failures pass through.
namespace ModelReads {

inline constexpr qint64 ReplyLimit = 524'288;
// The pending approvals and secret requests: generous for real lists.
inline constexpr qint64 RawListLimit = 1024 * 1024;

QCoro::Task<MacVoiceCatalog> fetchVoiceCatalog(HubClient client, QString path, CancelToken token);
QCoro::Task<VoiceprintStatus> fetchVoiceprintStatus(HubClient client, QString path, CancelToken token);
// The body of a 2xx reply as sent, of at most RawListLimit bytes; other replies throw the hub's
// failure.
QCoro::Task<QByteArray> fetchRaw(HubClient client, QString path, CancelToken token);

}  // namespace ModelReads
