// How long a message view holds the main thread at a time while it shows a hostile message: built
// in a scrolling list 360 points wide, shown, portions revealed one by one with "Show more" until
// the earliest start to be hidden (and one brought back with "Show earlier"), the list widened,
// the colour scheme switched and the view closed. The figure, longest_hold_ms, is the longest single piece of main-thread work among all
// of that (one event handled, or one call); the aim is 50 ms at most on the slowest machine it
// runs on. Parsing runs away from the main thread for long messages and is not part of it.
//
// It is anchored beside the parser's own figure in the same run: x_parse is the main thread's
// whole time for all of the above over the time the parser takes for the same text, and
// hold_x_parse the longest hold over that parse time, so both hold on a busy machine.

#include "BenchAnchor.h"

#include "content/MacMarkdownParser.h"
#include "contentviews/MacThreadMarkdownView.h"
#include "design/MacButton.h"
#include "design/MacEnvironmentKeys.h"

#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int ListWidth = 384;
constexpr int ListHeight = 640;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// An application that times each event it hands out from the event loop (nested ones count with
// the one they are part of), keeping the longest.
class HoldTimingApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        const double start = threadSeconds();
        const bool handled = QApplication::notify(receiver, event);
        note(threadSeconds() - start);
        --m_depth;
        return handled;
    }

    // One call from the benchmark itself, timed as one hold.
    template<class Work>
    void call(Work&& work)
    {
        ++m_depth;
        const double start = threadSeconds();
        std::forward<Work>(work)();
        note(threadSeconds() - start);
        --m_depth;
    }

    void note(double seconds)
    {
        m_longest = std::max(m_longest, seconds);
        m_total += seconds;
    }
    double longest() const { return m_longest; }
    double total() const { return m_total; }
    void reset() { m_longest = m_total = 0; }

private:
    int m_depth = 0;
    double m_longest = 0;
    double m_total = 0;
};

HoldTimingApplication& application()
{
    static int argc = 1;
    static char name[] = "MacMarkdownViewBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static HoldTimingApplication* const app = new HoldTimingApplication(argc, argv);
    return *app;
}

// Runs the event loop until the view has its text ready and nothing more is waiting.
void settle(const MacThreadMarkdownView& view)
{
    while (view.isPreparing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    for (int round = 0; round < 4; ++round)
        QCoreApplication::processEvents();
}

QString repeated(const QString& piece, qsizetype bytes)
{
    QString text;
    text.reserve(bytes + piece.size());
    for (int i = 0; text.size() < bytes; ++i)
        text += QString(piece).replace(u"%n"_s, QString::number(i));
    return text;
}

QString codeLine(qsizetype bytes)
{
    return u"```json\n"_s + repeated(u"{\"k%n\":[1,2,\"v\"]},"_s, bytes) + u"\n```"_s;
}

QString tableRows(qsizetype rows)
{
    QString text = u"| id | name | state |\n|---|---|---|\n"_s;
    for (qsizetype row = 0; row < rows; ++row)
        text += u"| %1 | **item** `%1` | done |\n"_s.arg(row);
    return text;
}

QString paragraphs(qsizetype count)
{
    QString text;
    for (qsizetype i = 0; i < count; ++i)
        text += u"Paragraph %1 says *something* short.\n\n"_s.arg(i);
    return text;
}

// A reply as large as the hub sends: every block kind, over and over.
QString everything(qsizetype bytes)
{
    return repeated(u"## Step %n\nThe build **passed** with `make` and [notes](https://example.com/%n).\n"
                    "- item one\n- [x] item two\n1. first\n> quoted line\n```sh\nmake check %n\n```\n"
                    "| a | b |\n|---|---|\n| %n | x |\n---\n"_s,
                    bytes);
}

// A message of every kind shown once, as the application has shown text before any message: the
// fonts and caches that the first text of a process sets up are no part of the figure.
void warmUp()
{
    static const bool warm = [] {
        QWidget host;
        auto* view = new MacThreadMarkdownView({everything(4'000), Qt::black, false, 12.8}, &host);
        host.resize(ListWidth, ListHeight);
        view->resize(ListWidth, ListHeight);
        host.show();
        settle(*view);
        return true;
    }();
    Q_UNUSED(warm);
}

void showHostileMessage(benchmark::State& state, const QString& text)
{
    HoldTimingApplication& app = application();
    warmUp();
    BenchAnchors anchors;
    double longest = 0;
    double parsing = 0;
    qsizetype portions = 0;
    static int round = 0;
    for (auto _ : state) {
        // A text not seen before, so no cache answers.
        state.PauseTiming();
        const QString message = text + u"\n\nround %1"_s.arg(++round);
        state.ResumeTiming();
        anchors.run(state, "parse", [&] {
            const double start = threadSeconds();
            benchmark::DoNotOptimize(MacMarkdownParser::parseBlocks(message).size());
            parsing += threadSeconds() - start;
        });
        // The parse just freed its blocks on this thread: glibc would gather them up on the next
        // large allocation, which would be timed as the view's.
        state.PauseTiming();
        malloc_trim(0);
        state.ResumeTiming();
        app.reset();
        anchors.figure([&] {
            auto list = std::make_unique<QScrollArea>();
            list->setWidgetResizable(true);
            list->resize(ListWidth, ListHeight);
            auto* content = new QWidget;
            auto* rows = new QVBoxLayout(content);
            list->setWidget(content);
            MacThreadMarkdownView* view = nullptr;
            app.call([&] {
                view = new MacThreadMarkdownView({message, Qt::black, false, 12.8});
                rows->addWidget(view);
                rows->addStretch(1);
                list->show();
            });
            settle(*view);
            portions = view->portionCount();
            constexpr qsizetype Reveals = 2 * MacThreadMarkdownView::ShownPortions;
            for (qsizetype step = 0; step < Reveals && view->showMoreButton()->isVisible(); ++step) {
                app.call([&] { view->showMoreButton()->click(); });
                settle(*view);
            }
            if (view->showEarlierButton()->isVisible()) {
                app.call([&] { view->showEarlierButton()->click(); });
                settle(*view);
            }
            app.call([&] { list->resize(ListWidth + 64, ListHeight); });
            settle(*view);
            app.call([&] { MacEnvironment::write<MacColourSchemeKey>(list.get(), ColourScheme::dark); });
            settle(*view);
            app.call([&] { list.reset(); });
            QCoreApplication::processEvents();
        });
        longest = std::max(longest, app.longest());
    }
    anchors.report(state);
    state.counters["longest_hold_ms"] = longest * 1e3;
    state.counters["hold_x_parse"] = parsing > 0 ? longest / (parsing / double(state.iterations())) : 0;
    state.counters["portions"] = double(portions);
    state.counters["text_mb"] = double(text.size()) / (1024 * 1024);
}

void MarkdownViewCodeLine(benchmark::State& state)
{
    showHostileMessage(state, codeLine(1024 * 1024));
}

void MarkdownViewTableRows(benchmark::State& state)
{
    showHostileMessage(state, tableRows(20'000));
}

void MarkdownViewParagraphs(benchmark::State& state)
{
    showHostileMessage(state, paragraphs(2'501));
}

void MarkdownViewParagraphLine(benchmark::State& state)
{
    showHostileMessage(state, repeated(u"word%n "_s, 1024 * 1024));
}

void MarkdownViewLargestReply(benchmark::State& state)
{
    showHostileMessage(state, everything(15 * 1024 * 1024));
}

}  // namespace

BENCHMARK(MarkdownViewCodeLine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MarkdownViewTableRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MarkdownViewParagraphs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MarkdownViewParagraphLine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MarkdownViewLargestReply)->Unit(benchmark::kMillisecond)->Iterations(1);
