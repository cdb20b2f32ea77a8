// The markdown engine end to end on one message: blocks, links and the inline styling of every
// block's texts, uncached. Inputs: a 1.8 KB agent reply, a log-like reply of 200 KB, and single
// lines built to defeat naive closer searches. The sized inputs run at two or three sizes, so the
// time of a doubled input shows whether the work stays linear.
//
// md4c parses the same log-like reply (as UTF-8, with no output built) as the anchor of what a fast
// markdown parser achieves: beside each size in the same iterations (x_md4c), and alone at 200 KB.

#include "BenchAnchor.h"
#include "content/MacMarkdownParser.h"

#include <benchmark/benchmark.h>
#include <md4c.h>

using namespace Qt::StringLiterals;

namespace {

const MacInlineStyle Style{RgbaColour::fromRgb8(0x25, 0x1F, 0x2A), RgbaColour::fromRgb8(0x25, 0x1F, 0x2A, 0x16),
                           RgbaColour::fromRgb8(0x5B, 0x6B, 0x00), 12.8, MacFontWeight::regular};

const QString Reply = uR"(## Build fixed

The failing step was the **link stage**: `ld` could not find `libfoo.so` because the
[install guide](https://example.com/guide) puts it under `/opt/foo/lib`. I changed three things:

1. Added `/opt/foo/lib` to the *runtime* search path.
2. Removed the stale ~~`-lfoo_old`~~ flag from `CMakeLists.txt`.
3. Re-ran the suite: **412 passed**, 0 failed.

- [x] reproduce the failure
- [x] fix the link flags
- [ ] ask whether `foo_old` can go from the image

```cmake
target_link_libraries(app PRIVATE foo::foo)
set_target_properties(app PROPERTIES BUILD_RPATH /opt/foo/lib)
```

| target | before | after |
|:-------|-------:|------:|
| app | 41.2 s | 38.9 s |
| tests | 120.4 s | 97.0 s |

> Note: the CI image still ships `libfoo_old`; see [the image notes](https://example.com/image)
> before removing it.

Everything else is unchanged. The `__init__` hook and `snake_case_names` stay as they were, and
the logs are in `build/logs/link.txt` if you want to look (search for `undefined reference`).
---
### What I checked

- The release preset links with `-Wl,--as-needed`, so the *order* of `foo::foo` and `net::net` no
  longer matters; I confirmed with `ldd build-release/app | grep foo`.
- `ctest -L integration` still needs the local hub: run `scripts/dev-hub` first, or set
  `HUB_URL` to a reachable one (see [testing](https://example.com/testing#hub)).
- Two flaky tests (`net_retry_backoff`, `stream_resume_after_cut`) passed **5/5** times each.

```sh
ldd build-release/app | grep foo
ctest --test-dir build -L integration --output-on-failure
```

Next I can *also* clean up the warnings in `src/net/*.cpp` \[about 40\] if you want, or move the
rpath into the toolchain file so that every target gets it.
)"_s;

// Lines of a build and test log as an agent pastes them: prose, bullets, fenced log output.
QString logLikeReply(qsizetype bytes)
{
    const QStringList lines = {
        u"[12:03:41.117] INFO  worker-3 fetched `origin/main` (a1b2c3d) in 0.41 s"_s,
        u"[12:03:41.902] WARN  cache miss for **libcore** — rebuilding 212 objects"_s,
        u"  /home/dev/src/core/buffer.cpp:118:9: warning: unused variable 'n' [-Wunused-variable]"_s,
        u"- step 4/9: `ctest -j8 --output-on-failure` (see [log](build/Testing/Temporary/LastTest.log))"_s,
        u"[12:03:44.006] ERROR test_parser_roundtrip failed: expected `a_b` got `a*b` in *strict* mode"_s,
        u"    at Parser::parse (parser.cpp:212) ~~retry~~ skipped"_s,
        u"| suite | passed | failed |"_s,
        u"|---|---:|---:|"_s,
        u"| core | 1,204 | 0 |"_s,
        u""_s,
        u"```text"_s,
        u"==12345== ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010"_s,
        u"    #0 0x4f2a1b in Buffer::append(char const*, unsigned long) buffer.cpp:88"_s,
        u"```"_s,
        u"> the retry policy is in `ci/retry.yml`; it retries **twice** before failing the job"_s,
        u"Summary: 3 warnings, 1 error \u2014 details above. \u2705 lint, \u274C tests"_s,
        u""_s,
    };
    QString text;
    for (qsizetype i = 0; text.size() < bytes; ++i)
        text += lines[i % lines.size()] + u'\n';
    return text;
}

QString repeated(const QString& piece, qsizetype bytes)
{
    QString text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes)
        text += piece;
    return text;
}

// Backtick runs of lengths 1, 2, ... and again, none of which closes.
QString mixedBacktickRuns(qsizetype bytes)
{
    QString text;
    for (int length = 1; text.size() < bytes; length = length % 400 + 1)
        text += QString(length, u'`') + u"x "_s;
    return text;
}

qsizetype processMessage(const QString& text)
{
    const QList<MacMarkdownBlock> blocks = MacMarkdownParser::parseBlocks(text);
    qsizetype work = MacMarkdownParser::linksIn(blocks).size();
    for (const MacMarkdownBlock& block : blocks)
        for (const QString& inlineText : block.inlineTexts())
            work += MacMarkdownParser::styledInline(inlineText, Style).runs().size();
    return work;
}

void measure(benchmark::State& state, const QString& text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(processMessage(text));
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
    state.SetComplexityN(text.size());
}

int countEvent(int, void*, void* count)
{
    ++*static_cast<qsizetype*>(count);
    return 0;
}

int countText(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void* count)
{
    ++*static_cast<qsizetype*>(count);
    return 0;
}

// The events md4c reports for the UTF-8 text.
qsizetype md4cEvents(const QByteArray& text)
{
    MD_PARSER parser{};
    parser.flags = MD_DIALECT_GITHUB;
    parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* count) { return countEvent(type, detail, count); };
    parser.leave_block = [](MD_BLOCKTYPE type, void* detail, void* count) { return countEvent(type, detail, count); };
    parser.enter_span = [](MD_SPANTYPE type, void* detail, void* count) { return countEvent(type, detail, count); };
    parser.leave_span = [](MD_SPANTYPE type, void* detail, void* count) { return countEvent(type, detail, count); };
    parser.text = countText;
    qsizetype events = 0;
    md_parse(text.constData(), MD_SIZE(text.size()), &parser, &events);
    return events;
}

void Md4cLogLikeReply(benchmark::State& state)
{
    const QByteArray text = logLikeReply(state.range(0)).toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(md4cEvents(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}

void MarkdownReply(benchmark::State& state)
{
    measure(state, Reply);
}

void MarkdownLogLikeReply(benchmark::State& state)
{
    const QString text = logLikeReply(state.range(0));
    const QByteArray bytes = text.toUtf8();
    BenchAnchors anchors;
    for (auto _ : state) {
        anchors.run(state, "md4c", [&] { benchmark::DoNotOptimize(md4cEvents(bytes)); });
        anchors.figure([&] { benchmark::DoNotOptimize(processMessage(text)); });
    }
    anchors.report(state);
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetComplexityN(text.size());
}

void MarkdownLinkOpeners(benchmark::State& state)
{
    measure(state, repeated(u"[a](b "_s, state.range(0)));
}

void MarkdownMixedBacktickRuns(benchmark::State& state)
{
    measure(state, mixedBacktickRuns(state.range(0)));
}

void MarkdownDoubleStars(benchmark::State& state)
{
    measure(state, repeated(u"**"_s, state.range(0)));
}

void MarkdownUnderscoreOpeners(benchmark::State& state)
{
    measure(state, repeated(u"_a"_s, state.range(0)));
}

void MarkdownDoubleTildes(benchmark::State& state)
{
    measure(state, repeated(u"~~"_s, state.range(0)));
}

void MarkdownTableBars(benchmark::State& state)
{
    measure(state, repeated(u"| a "_s, state.range(0)));
}

constexpr qsizetype KiB = 1024;

}  // namespace

BENCHMARK(MarkdownReply)->Unit(benchmark::kMicrosecond);
BENCHMARK(MarkdownLogLikeReply)->Arg(100 * KiB)->Arg(200 * KiB)->Arg(400 * KiB)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(Md4cLogLikeReply)->Arg(200 * KiB)->Unit(benchmark::kMillisecond);
BENCHMARK(MarkdownLinkOpeners)->Arg(100 * KiB)->Arg(200 * KiB)->Unit(benchmark::kMillisecond);
BENCHMARK(MarkdownMixedBacktickRuns)->Arg(100 * KiB)->Arg(200 * KiB)->Unit(benchmark::kMillisecond);
BENCHMARK(MarkdownDoubleStars)->Arg(100 * KiB)->Arg(200 * KiB)->Unit(benchmark::kMillisecond);
BENCHMARK(MarkdownUnderscoreOpeners)->Arg(100 * KiB)->Arg(200 * KiB)->Unit(benchmark::kMillisecond);
BENCHMARK(MarkdownDoubleTildes)->Arg(100 * KiB)->Arg(200 * KiB)->Unit(benchmark::kMillisecond);
BENCHMARK(MarkdownTableBars)->Arg(100 * KiB)->Arg(200 * KiB)->Unit(benchmark::kMillisecond);
