// The voice settings' two heavy figures: decoding a 512 KiB voice catalog (parse and decode of the
// reply bytes, beside Qt's parse of the same bytes alone), aimed under 20 ms; and listing the agent
// rows for 5,000 agents of this machine and 1,000 session agents, aimed under 5 ms, sorted from the
// kept collation keys as on every redraw after the first.

#include "BenchAnchor.h"

#include "hub/JsonReader.h"
#include "hub/MacVoiceCatalog.h"
#include "voices/MacVoiceAgentRows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray catalogBody(qsizetype targetSize)
{
    QJsonArray voices;
    QJsonObject byAgent;
    QByteArray body;
    for (int i = 0; body.size() < targetSize; ++i) {
        const QString id = u"voice_%1"_s.arg(i);
        voices.append(QJsonObject{{"id"_L1, id},
                                  {"name"_L1, u"  Voice number %1 — warm, low \u0007"_s.arg(i)},
                                  {"accent"_L1, u"British English (Received Pronunciation)"_s},
                                  {"status"_L1, i % 5 ? u"installed"_s : u"downloadable"_s},
                                  {"preview"_L1, QString(u"/v1/voices/"_s + id + u"/preview.m4a"_s)}});
        byAgent.insert(u"agent-%1"_s.arg(i), id);
        if (i % 50 == 49) {
            const QJsonObject catalog{{"default"_L1, u"voice_0"_s}, {"by_agent"_L1, byAgent}, {"voices"_L1, voices}};
            body = QJsonDocument(catalog).toJson(QJsonDocument::Compact);
        }
    }
    return body;
}

void VoiceCatalog512KiB_ParseAndDecode(benchmark::State& state)
{
    static const QByteArray body = catalogBody(512 * 1024);
    BenchAnchors anchors;
    for (auto _ : state) {
        anchors.run(state, "fromJson", [&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(body)); });
        anchors.figure([&] { benchmark::DoNotOptimize(JsonReader::decodeBody<MacVoiceCatalog>(body, "Bench")); });
    }
    anchors.report(state);
    state.SetBytesProcessed(state.iterations() * body.size());
}

MacVoiceAgentRows::Input manyAgents()
{
    MacVoiceAgentRows::Input input;
    input.canEdit = true;
    for (int i = 0; i < 5000; ++i)
        input.agents.insert(u"agent-%1"_s.arg(i), u"Agent %1 on Studio"_s.arg(i % 4000));
    for (int i = 0; i < 1000; ++i)
        input.candidates.append(i % 2 ? u"agent-%1"_s.arg(i) : u"session-agent-%1"_s.arg(i));
    for (int i = 0; i < 50; ++i)
        input.byAgent.insert(u"catalog-agent-%1"_s.arg(i), u"voice_%1"_s.arg(i));
    return input;
}

void AgentRows5000_1000Sessions(benchmark::State& state)
{
    const MacVoiceAgentRows::Input input = manyAgents();
    MacVoiceAgentRows rows;
    benchmark::DoNotOptimize(rows.rows(input));  // the first listing collates every name once
    for (auto _ : state)
        benchmark::DoNotOptimize(rows.rows(input));
    state.counters["rows"] = double(rows.rows(input).size());
}

}  // namespace

BENCHMARK(VoiceCatalog512KiB_ParseAndDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(AgentRows5000_1000Sessions)->Unit(benchmark::kMillisecond);
