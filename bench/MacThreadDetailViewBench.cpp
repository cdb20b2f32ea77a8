// Opening a thread of 60, 200, 1,000 and 5,000 messages, each agent reply with a code block and a
// table, in a panel-sized window: the time from making the thread's page until the event loop has painted its
// history with the newest message in view (time to first paint), and what the page keeps built
// then. And a poll of the hub that returns the same message ids again: the widgets it builds, which
// must be none (the run stops with an error otherwise), and whether the reader's place holds.

#include "BenchHubModel.h"
#include "live/MacHubModel.h"
#include "platform/UserDefaults.h"
#include "support/ManualClock.h"
#include "support/TestHub.h"
#include "threaddetail/MacThreadDetailView.h"
#include "threaddetail/MacThreadHistoryList.h"
#include "threads/MacThreadModel.h"

#include <QApplication>
#include <QChildEvent>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize PanelSize{420, 640};

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "MacThreadDetailViewBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the hub client's shared sessions, statics made after it, are gone by the time
    // a static application would end them at exit.
    static QApplication* const application = new QApplication(argc, argv);
    Q_UNUSED(application);
}

// A question, or an agent's answer with prose, a code block and a table, as coding agents reply.
QJsonObject message(int index, const QString& tail = {})
{
    const bool fromUser = index % 2 == 0;
    const QString text = fromUser
        ? u"Why does step %1 of the **parser** fail on nested tables?"_s.arg(index)
        : u"The tokenizer closes the outer cell early in step %1. Here is the fix:\n\n"
          "```cpp\nToken Tokenizer::cell(Cursor& at)\n{\n    if (at.depth() > 0)\n        return at.take(Token::cell);\n"
          "    return at.close();\n}\n```\n\n"
          "| case | before | after |\n|---|---|---|\n| nested | fails | passes |\n| flat | passes | passes |\n"
          "| empty | passes | passes |\n\nRun `ctest -R Parser` to check.%2"_s.arg(index).arg(tail);
    return QJsonObject{{u"role"_s, fromUser ? u"user"_s : u"assistant"_s},
                       {u"text"_s, text},
                       {u"id"_s, u"m%1"_s.arg(index)},
                       {u"at"_s, 1'700'000'000.0 + index}};
}

// `count` messages; the newest one's text ends with `tail`, as a reply still being written grows.
QJsonObject threadReply(int count, const QString& tail = {})
{
    QJsonArray messages;
    for (int index = 0; index < count; ++index)
        messages.append(message(index, index == count - 1 ? tail : QString()));
    return QJsonObject{{u"messages"_s, messages}, {u"status"_s, u"idle"_s}};
}

// Counts the widgets made anywhere in the application while it is installed.
class WidgetCounter final : public QObject {
public:
    WidgetCounter() { qApp->installEventFilter(this); }
    ~WidgetCounter() override { qApp->removeEventFilter(this); }
    int made = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType())
            ++made;
        return false;
    }
};

// Notes the paints of the history's visible part, and whether the newest row was in view.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(MacThreadHistoryList& history) : m_bar(history.scrollArea()->verticalScrollBar())
    {
        history.scrollArea()->viewport()->installEventFilter(this);
    }
    int paints = 0;
    bool newestPainted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !newestPainted) {
            ++paints;
            newestPainted = m_bar->maximum() > 0 && m_bar->value() == m_bar->maximum();
        }
        return false;
    }

private:
    QScrollBar* m_bar;
};

// A hub model paired with a loopback hub that serves one thread of `count` messages, the thread
// read once, and a shown panel-sized window to open its page in. No panel state is provided, so the
// page never polls on its own: every read is the benchmark's.
struct LoadedThread {
    explicit LoadedThread(int count) : count(count), defaults(folder.filePath(u"defaults.ini"_s))
    {
        hub.on("GET", u"/v1/state"_s)
            .reply(HubReply::json(QJsonObject{{u"speaker"_s, u"mac"_s}, {u"muted"_s, false}, {u"devices"_s, QJsonArray()}}));
        hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(QJsonObject{{u"sessions"_s, QJsonArray()}}));
        hub.on("GET", u"/v1/events"_s).reply(HubReply::eventStream());
        hub.on("GET", u"/v1/thread"_s).reply(HubReply::json(threadReply(count)));
        model = std::make_unique<MacHubModel>(benchhub::services(defaults, clock));
        QCoro::waitFor(model->pair(Pairing(hub.baseUrl().toString(), u"bench-token"_s)));
        SessionCard card;
        card.origin = u"studio"_s;
        card.thread = u"t9"_s;
        card.label = u"Fix the parser"_s;
        card.agent = u"claude"_s;
        card.readable = true;
        thread = std::make_unique<MacThreadModel>(card, model.get(), &clock);
        QCoro::waitFor(thread->load());
        host.resize(PanelSize);
        new QVBoxLayout(&host);
        host.layout()->setContentsMargins(0, 0, 0, 0);
        host.show();
        settle();
    }

    ~LoadedThread() { delete view; }

    // Makes the page and runs the event loop until it has painted the newest message; the seconds
    // that took.
    double open()
    {
        QElapsedTimer timer;
        timer.start();
        view = new MacThreadDetailView(thread.get(), {}, nullptr, nullptr, clock, clock);
        PaintWatch watch(*view->history());
        host.layout()->addWidget(view);
        while (!watch.newestPainted)
            QCoreApplication::processEvents();
        const double seconds = double(timer.nsecsElapsed()) * 1e-9;
        framesBeforeNewest = watch.paints - 1;
        return seconds;
    }

    void close()
    {
        delete view;
        view = nullptr;
        settle();
    }

    void settle()
    {
        for (int turn = 0; turn < 10; ++turn)
            QCoreApplication::processEvents();
    }

    // The thread read again from the hub, with the newest message's text as `tail` says.
    void reread(const QString& tail)
    {
        hub.on("GET", u"/v1/thread"_s).reply(HubReply::json(threadReply(count, tail)));
        QCoro::waitFor(thread->load());
        settle();
    }

    const int count;
    QTemporaryDir folder;
    UserDefaults defaults;
    ManualClock clock;
    TestHub hub;
    std::unique_ptr<MacHubModel> model;
    std::unique_ptr<MacThreadModel> thread;
    QWidget host;
    MacThreadDetailView* view = nullptr;
    int framesBeforeNewest = 0;
};

LoadedThread& loadedThread(int count)
{
    ensureApplication();
    // Never destroyed, as the application is not.
    static auto* const threads = new std::map<int, LoadedThread*>;
    LoadedThread*& loaded = (*threads)[count];
    if (!loaded)
        loaded = new LoadedThread(count);
    return *loaded;
}

void BM_OpenThreadToFirstPaint(benchmark::State& state)
{
    LoadedThread& loaded = loadedThread(int(state.range(0)));
    if (loaded.thread->messages().size() != loaded.count) {
        state.SkipWithError("the thread did not load");
        return;
    }
    int rowsBuilt = 0;
    int framesBeforeNewest = 0;
    for (auto _ : state) {
        state.SetIterationTime(loaded.open());
        rowsBuilt = loaded.view->history()->rowsBuilt();
        framesBeforeNewest = std::max(framesBeforeNewest, loaded.framesBeforeNewest);
        loaded.close();
    }
    state.counters["messages"] = loaded.count;
    // Rows made by the first paint: all of them up to 60 messages, those near the view beyond.
    state.counters["rowsBuilt"] = rowsBuilt;
    // Frames painted before the one that shows the newest message (a flash of older rows).
    state.counters["framesBeforeNewest"] = framesBeforeNewest;
}
BENCHMARK(BM_OpenThreadToFirstPaint)->ArgName("messages")->Arg(60)->Arg(200)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A poll that returns the same ids, with the newest reply grown, on a page read halfway up.
void BM_RepollWithTheSameIds(benchmark::State& state)
{
    LoadedThread& loaded = loadedThread(int(state.range(0)));
    loaded.open();
    QScrollBar* bar = loaded.view->history()->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    loaded.settle();
    const int place = bar->value();
    const int rowsBefore = loaded.view->history()->rowsBuilt();
    WidgetCounter counter;
    int polls = 0;
    int missed = 0;
    for (auto _ : state) {
        const QString tail = ++polls % 2 ? u" Done."_s : QString();
        loaded.reread(tail);
        missed += !loaded.thread->messages().constLast().text.endsWith(u"check."_s + tail);
    }
    const int widgetsBuilt = counter.made;
    const int rowsBuilt = loaded.view->history()->rowsBuilt() - rowsBefore;
    const bool placeKept = bar->value() == place;
    loaded.close();
    if (missed > 0)
        state.SkipWithError(qPrintable(u"%1 of %2 polls did not change the thread"_s.arg(missed).arg(polls)));
    state.counters["widgetsBuilt"] = widgetsBuilt;
    state.counters["rowsBuilt"] = rowsBuilt;
    state.counters["placeKept"] = placeKept;
    if (widgetsBuilt != 0 || rowsBuilt != 0)
        qFatal("MacThreadDetailViewBench: %d polls returning the same ids of %d messages built %d widgets "
               "(%d rows); they must build none",
               polls, loaded.count, widgetsBuilt, rowsBuilt);
}
BENCHMARK(BM_RepollWithTheSameIds)->ArgName("messages")->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
