// The Voices section's default-voice list at a 5,000-voice catalog: building it and showing it in a
// viewport of the panel's size, aimed under 200 ms beside the anchor of decoding that catalog; and
// scrolling it there, where only the rows in view are painted and only those near it are made (the
// counters say how many were).

#include "BenchAnchor.h"

#include "hub/JsonReader.h"
#include "hub/MacVoiceCatalog.h"
#include "voices/MacDefaultVoiceGroup.h"
#include "voices/MacDefaultVoiceList.h"
#include "voices/MacDefaultVoiceRow.h"
#include "voices/MacVoiceCard.h"

#include <QApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int Voices = 5000;

QApplication& application()
{
    static int argc = 1;
    static char name[] = "VoiceSettingsSectionBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: torn down among the other statics at exit, the platform may already be gone.
    static QApplication* const app = new QApplication(argc, argv);
    return *app;
}

QByteArray catalogBody()
{
    QJsonArray voices;
    for (int i = 0; i < Voices; ++i) {
        const QString id = u"voice_%1"_s.arg(i);
        voices.append(QJsonObject{{"id"_L1, id},
                                  {"name"_L1, u"Voice number %1"_s.arg(i)},
                                  {"accent"_L1, u"British English"_s},
                                  {"status"_L1, i % 5 ? u"installed"_s : u"downloadable"_s},
                                  {"preview"_L1, QString(u"/v1/voices/"_s + id + u"/preview.m4a"_s)}});
    }
    const QJsonObject catalog{{"default"_L1, u"voice_1"_s}, {"by_agent"_L1, QJsonObject()}, {"voices"_L1, voices}};
    return QJsonDocument(catalog).toJson(QJsonDocument::Compact);
}

const QByteArray& body()
{
    static const QByteArray bytes = catalogBody();
    return bytes;
}

MacDefaultVoiceGroup::RowContext context(const MacVoiceCatalog& catalog)
{
    MacDefaultVoiceGroup::RowContext shared;
    shared.canEdit = true;
    shared.reachable = true;
    shared.effectiveDefault = catalog.defaultVoice;
    shared.first = catalog.voices.constFirst().id;
    return shared;
}

// The card of rows as the default-voice group fills it, shown in a scroll area of the panel's size.
void showCard(QScrollArea& scroll, const MacVoiceCatalog& catalog)
{
    auto* card = new MacVoiceCard;
    auto* list = new MacDefaultVoiceList;
    card->contentLayout()->addWidget(list);
    const MacDefaultVoiceGroup::RowContext shared = context(catalog);
    QList<MacDefaultVoiceRow::Facts> facts;
    facts.reserve(catalog.voices.size());
    for (const MacVoiceCatalog::Voice& voice : catalog.voices)
        facts.append(MacDefaultVoiceGroup::rowFacts(shared, voice));
    list->setFacts(facts);
    scroll.resize(408, 560);
    scroll.setWidgetResizable(true);
    scroll.setWidget(card);
    scroll.show();
    QApplication::processEvents();
}

MacDefaultVoiceList* listIn(const QScrollArea& scroll)
{
    return scroll.widget()->findChild<MacDefaultVoiceList*>();
}

void DefaultVoiceRows5000_Build(benchmark::State& state)
{
    application();
    const MacVoiceCatalog catalog = JsonReader::decodeBody<MacVoiceCatalog>(body(), "Bench");
    BenchAnchors anchors;
    qsizetype made = 0;
    for (auto _ : state) {
        anchors.run(state, "decodeCatalog",
                    [&] { benchmark::DoNotOptimize(JsonReader::decodeBody<MacVoiceCatalog>(body(), "Bench")); });
        anchors.figure([&] {
            QScrollArea scroll;
            showCard(scroll, catalog);
            made = listIn(scroll)->rows().size();
        });
    }
    anchors.report(state);
    state.counters["rowsMade"] = double(made);
}

// Counts the rows that paint.
class PaintCounter final : public QObject {
public:
    int painted = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        painted += event->type() == QEvent::Paint;
        return false;
    }
};

void DefaultVoiceRows5000_ScrollPaint(benchmark::State& state)
{
    application();
    const MacVoiceCatalog catalog = JsonReader::decodeBody<MacVoiceCatalog>(body(), "Bench");
    QScrollArea scroll;
    showCard(scroll, catalog);
    MacDefaultVoiceList* list = listIn(scroll);
    PaintCounter counter;
    const auto countPaints = [&] {
        for (MacDefaultVoiceRow* row : list->rows()) {
            row->removeEventFilter(&counter);
            row->installEventFilter(&counter);
        }
    };
    QScrollBar* bar = scroll.verticalScrollBar();
    QPixmap frame(scroll.viewport()->size());
    int frames = 0;
    for (auto _ : state) {
        bar->setValue((bar->value() + 180) % bar->maximum());
        state.PauseTiming();
        countPaints();  // the rows just made too
        state.ResumeTiming();
        scroll.viewport()->render(&frame);
        ++frames;
    }
    state.counters["rowsPaintedPerFrame"] = frames ? double(counter.painted) / frames : 0;
    state.counters["rowsMade"] = double(list->rows().size());
}

}  // namespace

BENCHMARK(DefaultVoiceRows5000_Build)->Unit(benchmark::kMillisecond);
BENCHMARK(DefaultVoiceRows5000_ScrollPaint)->Unit(benchmark::kMillisecond);
