#include "hub/JsonReader.h"
#include "hub/ThreadReply.h"
#include "threads/ThreadMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int Messages = 30;
constexpr int InlineBlocks = 4;
constexpr qsizetype InlineBlockBytes = 2 * 1024 * 1024;

QString base64Block(quint32 seed)
{
    QByteArray raw(InlineBlockBytes / 4 * 3, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& byte : raw)
        byte = char(random.generate() & 0xFF);
    return QString::fromLatin1(raw.toBase64());
}

// A thread read as the hub sends it: 30 messages, four of them with a 2 MB inline image.
QByteArray threadReplyBody()
{
    QJsonArray messages;
    for (int index = 0; index < Messages; ++index) {
        QJsonObject message{{u"role"_s, index % 2 ? u"assistant"_s : u"user"_s},
                            {u"text"_s, u"Message %1 about the build and what to do next."_s.arg(index)},
                            {u"at"_s, 1'700'000'000.0 + index}};
        if (index < InlineBlocks) {
            const QJsonObject image{{u"type"_s, u"image"_s}, {u"name"_s, u"shot.png"_s},
                                    {u"bytes"_s, base64Block(quint32(index))}};
            message.insert(u"content"_s, QJsonArray{image});
        }
        messages.append(message);
    }
    return QJsonDocument(QJsonObject{{u"status"_s, u"running"_s}, {u"messages"_s, messages}}).toJson(QJsonDocument::Compact);
}

// One poll of an open thread whose history did not change: decode the reply, build its messages
// and compare them with the list shown.
void BM_UnchangedPollWithInlineImages(benchmark::State& state)
{
    const QByteArray body = threadReplyBody();
    const QList<ThreadMessage> shown = threadMessages(ThreadReply::decode(JsonReader::parse(body, "ThreadReply")).messages);
    for (auto _ : state) {
        const ThreadReply reply = ThreadReply::decode(JsonReader::parse(body, "ThreadReply"));
        const QList<ThreadMessage> built = threadMessages(reply.messages);
        benchmark::DoNotOptimize(built == shown);
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_UnchangedPollWithInlineImages)->Unit(benchmark::kMillisecond);

void BM_ShortFormOfAOneMegabyteLine(benchmark::State& state)
{
    const QString line = QString(u"abcdefgh "_s).repeated(1024 * 1024 / 9);
    for (auto _ : state)
        benchmark::DoNotOptimize(shortForm(line));
}
BENCHMARK(BM_ShortFormOfAOneMegabyteLine)->Unit(benchmark::kMicrosecond);

}  // namespace
