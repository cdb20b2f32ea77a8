// Formatting one long caption piece, about 4 KB of speech, beside the cheapest pass over the same
// text: one white-space replacement. A piece is formatted on the main thread as it arrives, so it
// must stay well under a millisecond.

#include "BenchAnchor.h"
#include "speaker/MacCaptionFormatter.h"

#include <QRegularExpression>
#include <QStringList>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QString spokenPiece()
{
    const QStringList sentences = {
        u"so the pie test run finished , and the W S L two box is idle ."_s,
        u"press control plus shift plus k to open the tee mux pane ;; then"_s,
        u"the jason L log says the soo doo step failed... twice"_s,
        u"note: . the N P M cache lives in the C W D"_s,
        u"version 1.. 2 is out, and the V env is ready"_s,
    };
    QString text;
    for (qsizetype i = 0; text.toUtf8().size() < 4096; ++i)
        text += sentences[i % sentences.size()] + u' ';
    return text;
}

void MacCaptionFormatterLongPiece(benchmark::State& state)
{
    const QString text = spokenPiece();
    static const QRegularExpression spaces(u"\\s+"_s, QRegularExpression::UseUnicodePropertiesOption);
    BenchAnchors anchors;
    for (auto _ : state) {
        anchors.run(state, "one_replacement", [&] { benchmark::DoNotOptimize(QString(text).replace(spaces, u" "_s)); });
        anchors.figure([&] { benchmark::DoNotOptimize(MacCaptionFormatter::format(text, true)); });
    }
    state.counters["bytes"] = double(text.toUtf8().size());
    anchors.report(state);
}

}  // namespace

BENCHMARK(MacCaptionFormatterLongPiece)->Unit(benchmark::kMicrosecond);
