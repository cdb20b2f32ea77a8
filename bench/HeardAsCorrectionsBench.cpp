#include "hub/HeardAsCorrections.h"

#include <QRandomGenerator>
#include <QStringList>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// A made-up word of 3 to 9 lowercase letters.
QString word(QRandomGenerator& random)
{
    QString text;
    for (int length = random.bounded(3, 10); length > 0; --length)
        text.append(QChar(u'a' + random.bounded(26)));
    return text;
}

// 2,000 misheard forms of one to three words, each corrected to a capitalised name.
QMap<QString, QString> manyCorrections(QRandomGenerator& random, int count)
{
    QMap<QString, QString> corrections;
    while (corrections.size() < count) {
        QStringList words;
        for (int length = random.bounded(1, 4); length > 0; --length)
            words.append(word(random));
        const QString heard = words.join(u' ');
        QString correct = heard;
        correct[0] = correct[0].toUpper();
        corrections.insert(heard, correct);
    }
    return corrections;
}

// About 300 characters of dictation in which `hits` of the misheard forms occur.
QString transcript(QRandomGenerator& random, const QMap<QString, QString>& corrections, int hits)
{
    const QStringList heard = corrections.keys();
    QString text;
    for (int placed = 0; text.size() < 300; ++placed) {
        text += placed % 6 == 5 && placed / 6 < hits ? heard[random.bounded(int(heard.size()))] : word(random);
        text += placed % 9 == 8 ? u", "_s : u" "_s;
    }
    return text.left(300);
}

// Every partial result of a capture runs this; the corrections are compiled by the first call.
void BM_applyHeardAs(benchmark::State& state)
{
    QRandomGenerator random(24);
    const HeardAsCorrections corrections(manyCorrections(random, int(state.range(0))));
    const QString text = transcript(random, corrections.map(), int(state.range(1)));
    benchmark::DoNotOptimize(applyHeardAs(text, corrections));
    for (auto _ : state)
        benchmark::DoNotOptimize(applyHeardAs(text, corrections));
}
BENCHMARK(BM_applyHeardAs)->Args({2000, 0})->Args({2000, 4})->Unit(benchmark::kMicrosecond);

// The cost of compiling the corrections once per hints value.
void BM_compileHeardAs(benchmark::State& state)
{
    QRandomGenerator random(24);
    const QMap<QString, QString> map = manyCorrections(random, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(applyHeardAs(u"x"_s, HeardAsCorrections(map)));
}
BENCHMARK(BM_compileHeardAs)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
