#include "hub/DisplayText.h"
#include "platform/TextHelpers.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype OneMebibyte = 1 << 20;

// About 1 MiB of UTF-8 from pieces of several scripts and emoji; `withInvisibles` adds tabs,
// line breaks, zero-width and bidi characters that the cleaning replaces or drops.
QString mixedText(bool withInvisibles)
{
    const QStringList pieces = {
        u"The build finished in 42 s; all tests passed. "_s,
        u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440! "_s,
        u"\u4F60\u597D\uFF0C\u4E16\u754C\u3002\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3002"_s,
        u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 "_s,
        u"\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E "_s,
        u"Caf\u00E9 na\u00EFve r\u00E9sum\u00E9 "_s,
        u"\U0001F600 \U0001F680 \U0001F1E9\U0001F1EA \U0001F44D\U0001F3FD "_s,
    };
    const QStringList invisibles = {
        u"\t"_s, u"\r\n"_s, u"\u200B"_s, u"\u2764\uFE0F"_s, u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s,
        u"\u202Eevil\u202C"_s, u"\u00AD"_s, u"\u0007"_s,
    };
    QString text;
    qsizetype bytes = 0;
    for (qsizetype i = 0; bytes < OneMebibyte; ++i) {
        const QString& piece = withInvisibles && i % 3 == 2 ? invisibles[(i / 3) % invisibles.size()]
                                                            : pieces[i % pieces.size()];
        text += piece;
        bytes += piece.toUtf8().size();
    }
    return text;
}

qsizetype codePointCount(const QString& text)
{
    return std::distance(CodePoints(text).begin(), CodePoints(text).end());
}

void sanitize(benchmark::State& state, bool withInvisibles)
{
    const QString text = mixedText(withInvisibles);
    for (auto _ : state)
        benchmark::DoNotOptimize(sanitizedDisplayText(text));
    // Reported as time per code point.
    state.counters["per_code_point"] = benchmark::Counter(double(codePointCount(text)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SanitizedDisplayTextCleanMixedScripts(benchmark::State& state)
{
    sanitize(state, false);
}

void SanitizedDisplayTextMixedScriptsWithInvisibles(benchmark::State& state)
{
    sanitize(state, true);
}

} // namespace

BENCHMARK(SanitizedDisplayTextCleanMixedScripts)->Unit(benchmark::kMillisecond);
BENCHMARK(SanitizedDisplayTextMixedScriptsWithInvisibles)->Unit(benchmark::kMillisecond);
