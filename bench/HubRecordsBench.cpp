// Decoding cost of the largest hub replies: a 512 KiB state snapshot (mostly recent lines) and a
// 200-message thread. Each is measured from parsed JSON (the decoders alone) and from the reply
// bytes (parse and decode), beside Qt's parse of the same bytes alone as the anchor.

#include "BenchAnchor.h"

#include "hub/HubState.h"
#include "hub/JsonReader.h"
#include "hub/ThreadReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Every varying field derives from i, so the output is the same on each run. Lines come in groups
// of three: i = 5 gives group-1, part 2 and final true, while i = 6 opens group-2 at part 0.
// Minutes wrap at 60 and thread ids at 40, so only the id and the number in the text stay unique.
QJsonObject line(int i)
{
    return QJsonObject{{"id"_L1, u"line-%1"_s.arg(i)},
                       {"at"_L1, u"2026-03-01T10:%1:00.250Z"_s.arg(i % 60, 2, 10, QChar(u'0'))},
                       {"device"_L1, u"mac-studio"_s},
                       {"project"_L1, u"corvane-desktop"_s},
                       {"agent"_L1, u"claude"_s},
                       {"text"_L1, u"Finished the refactor of the request builder; all tests pass — "
                                   "next I’ll look at the event stream back-off. 🚀 #%1"_s.arg(i)},
                       {"group"_L1, u"group-%1"_s.arg(i / 3)},
                       {"part"_L1, i % 3},
                       {"thread_id"_L1, u"thread-%1"_s.arg(i % 40)},
                       {"origin"_L1, u"mac-studio"_s},
                       {"final"_L1, i % 3 == 2}};
}

// Grows the snapshot in batches of 50 lines until its serialised form reaches targetSize, so the
// result may overshoot by up to one batch. A target of zero or less returns an empty body, because
// the loop never runs.
QByteArray stateBody(qsizetype targetSize)
{
    QJsonArray devices;
    for (int i = 0; i < 8; ++i)
        devices.append(QJsonObject{{"id"_L1, u"device-%1"_s.arg(i)}, {"name"_L1, u"Studio %1"_s.arg(i)},
                                   {"platform"_L1, u"macOS"_s}, {"online"_L1, true}});
    QJsonObject state{{"speaker"_L1, u"device-0"_s}, {"muted"_L1, false}, {"devices"_L1, devices},
                      {"you"_L1, u"mac-studio"_s}, {"speaking"_L1, QJsonObject{{"active"_L1, true}, {"until"_L1, 1e9}}}};
    QJsonArray recent;
    QByteArray body;
    for (int i = 0; body.size() < targetSize; i += 50) {
        for (int j = i; j < i + 50; ++j)
            recent.append(line(j));
        // Inserting under an existing key replaces its value, so each round swaps in the longer
        // array rather than adding a second one.
        state.insert("recent"_L1, recent);
        // The whole document is serialised again each round because the loop condition needs its
        // real byte count, in which the non-ASCII text takes more bytes than characters.
        body = QJsonDocument(state).toJson(QJsonDocument::Compact);
    }
    return body;
}

// Roles alternate starting with user, and four consecutive messages share a run: messages 4 to 7
// all carry run-1.
QByteArray threadBody(int messages)
{
    QJsonArray list;
    for (int i = 0; i < messages; ++i) {
        QJsonObject message{{"role"_L1, i % 2 ? u"assistant"_s : u"user"_s},
                            {"id"_L1, u"message-%1"_s.arg(i)},
                            {"at"_L1, u"2026-03-01T10:00:%1Z"_s.arg(i % 60, 2, 10, QChar(u'0'))},
                            {"text"_L1, QString(u"I looked at the failing test and the fix is in the parser. "_s.repeated(12))},
                            {"run"_L1, QJsonObject{{"id"_L1, u"run-%1"_s.arg(i / 4)}, {"status"_L1, u"done"_s},
                                                   {"delegated"_L1, QJsonArray{u"Search the codebase"_s}}}}};
        // With 200 messages this gives 20 images, all on user messages since multiples of ten are
        // even.
        if (i % 10 == 0)
            message.insert("content"_L1, QJsonArray{QJsonObject{{"type"_L1, u"image"_s}, {"ref"_L1, u"img-%1"_s.arg(i)},
                                                                {"size"_L1, 123456}, {"alt"_L1, u"Screenshot"_s}}});
        list.append(message);
    }
    const QJsonObject reply{{"session"_L1, QJsonObject{{"origin"_L1, u"mac-studio"_s}, {"thread"_L1, u"t-1"_s}}},
                            {"status"_L1, u"working"_s},
                            {"messages"_L1, list},
                            {"subagents"_L1, QJsonArray{QJsonObject{{"name"_L1, u"Reviewer"_s}, {"threadId"_L1, u"t-2"_s}}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// Runs the figure's work on the body beside Qt's parse of it alone.
template<class Work>
void anchoredByParse(benchmark::State& state, const QByteArray& body, Work work)
{
    BenchAnchors anchors;
    for (auto _ : state) {
        anchors.run(state, "fromJson", [&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(body)); });
        anchors.figure(work);
    }
    anchors.report(state);
    // Counts the body once per iteration, although the anchor parses it as well.
    state.SetBytesProcessed(state.iterations() * body.size());
}

// Parses once before the loop, so the figure's work is Record::decode alone; json outlives the
// lambda that refers to it.
template<class Record>
void decodeParsed(benchmark::State& state, const QByteArray& body)
{
    const QJsonValue json = JsonReader::parse(body, "Bench");
    anchoredByParse(state, body, [&] { benchmark::DoNotOptimize(Record::decode(json)); });
}

// Starts from the bytes on every iteration, so the parse is part of the figure here.
template<class Record>
void parseAndDecode(benchmark::State& state, const QByteArray& body)
{
    anchoredByParse(state, body, [&] { benchmark::DoNotOptimize(JsonReader::decodeBody<Record>(body, "Bench")); });
}

// Built on the first call and then shared by both state benchmarks. The call is evaluated as an
// argument, before the measuring loop starts, so building the body is not timed.
const QByteArray& largeState()
{
    static const QByteArray body = stateBody(512 * 1024);
    return body;
}

const QByteArray& longThread()
{
    static const QByteArray body = threadBody(200);
    return body;
}

void HubState512KiB_Decode(benchmark::State& state) { decodeParsed<HubState>(state, largeState()); }
void HubState512KiB_ParseAndDecode(benchmark::State& state) { parseAndDecode<HubState>(state, largeState()); }
void ThreadReply200_Decode(benchmark::State& state) { decodeParsed<ThreadReply>(state, longThread()); }
void ThreadReply200_ParseAndDecode(benchmark::State& state) { parseAndDecode<ThreadReply>(state, longThread()); }

} // namespace

BENCHMARK(HubState512KiB_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(HubState512KiB_ParseAndDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(ThreadReply200_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(ThreadReply200_ParseAndDecode)->Unit(benchmark::kMillisecond);
