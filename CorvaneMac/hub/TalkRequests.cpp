#include "hub/TalkRequests.h"

#include "hub/CleanedText.h"
#include "hub/MacDeliveryKey.h"
#include "hub/QueryEncoding.h"
#include "hub/WAVSniffing.h"

using namespace Qt::StringLiterals;

QString talkPath(const QString& path, const QueryItems& query)
{
    QString full = path;
    for (qsizetype i = 0; i < query.size(); ++i) {
        full += (i == 0 ? u'?' : u'&') + query[i].first + u'=' + requiredQueryValue(query[i].second);
    }
    return full;
}

void setAudioBody(HubHttpRequest& request, QByteArray clip)
{
    request.request.setRawHeader("Content-Type", looksLikeWAV(clip) ? "audio/wav" : "audio/mp4");
    request.body = std::move(clip);
}

void setDeliveryKey(HubHttpRequest& request, const MacDeliveryKey& key, const QByteArray& header)
{
    request.request.setRawHeader(header, key.value().toLatin1());
}

bool TalkRead::isUnreadable() const
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const HubError& error) {
        return error.kind() == HubError::Kind::badResponse;
    } catch (...) {
    }
    return false;
}

const BoundedReply& TalkRead::replyOrThrow() const
{
    if (!reply)
        std::rethrow_exception(failure);
    return *reply;
}

QCoro::Task<TalkRead> readTalkReply(HubClient client, HubHttpRequest request, qint64 limit, bool isLong)
{
    TalkRead read;
    try {
        read.reply = co_await client.fetchBounded(std::move(request), limit, isLong, CancelToken());
    } catch (...) {
        read.failure = std::current_exception();
    }
    co_return read;
}

HubError replyHttpError(int status, const std::optional<QString>& code)
{
    return HubError::http(status, cleanedAndCut(code.value_or(QString())));
}

bool isSpeechUnavailableCode(const std::optional<QString>& code)
{
    return code == u"missing_dependency"_s || code == u"stt_model_unavailable"_s
        || code == u"speech-to-text is not installed"_s;
}
