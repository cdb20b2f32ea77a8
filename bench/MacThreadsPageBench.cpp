#include "attention/MacAttentionModel.h"
#include "live/MacHubModel.h"
#include "platform/UserDefaults.h"
#include "support/FakeUserServiceProbe.h"
#include "support/ManualClock.h"
#include "support/TestHub.h"
#include "threadlist/MacThreadList.h"
#include "threadlist/MacThreadListModel.h"
#include "threadlist/MacThreadsPage.h"
#include "threads/MacThreadHistoryModel.h"
#include "threads/MacThreadsModel.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int HistoryRows = 5000;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "MacThreadsPageBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the hub client's shared sessions, statics made after it, are gone by the time
    // a static application would end them at exit.
    static QApplication* const application = new QApplication(argc, argv);
    Q_UNUSED(application);
}

// Every fifth thread an agent made; titles repeat now and then, as agents name their threads.
QJsonObject historyRow(int index, double now)
{
    const QString thread = index % 5 == 4 ? u"thread:subagent:%1"_s.arg(index) : u"thread-%1"_s.arg(index);
    return QJsonObject{{u"thread"_s, thread}, {u"title"_s, u"Fix the build %1"_s.arg(index % 1700)},
                       {u"project"_s, u"p"_s}, {u"agent"_s, index % 2 ? u"codex"_s : u"claude"_s},
                       {u"model"_s, u"gpt-5"_s}, {u"at"_s, now - index * 60}, {u"phase"_s, u"idle"_s},
                       {u"archived"_s, false}, {u"settled"_s, false}, {u"pinned"_s, index % 11 == 0}};
}

QCoro::Task<std::optional<Pairing>> noStoredPairing()
{
    co_return std::nullopt;
}

QCoro::Task<bool> nothingStored()
{
    co_return false;
}

QCoro::Task<> storeNothing()
{
    co_return;
}

// Models paired with a loopback hub whose one machine lists `rows` threads, loaded, and a threads
// page over them in a panel-sized window.
struct LoadedPage {
    explicit LoadedPage(int rows) : defaults(folder.filePath(u"defaults.ini"_s))
    {
        const double now = clock.wallSeconds();
        QJsonArray list;
        for (int index = 0; index < rows; ++index)
            list.append(historyRow(index, now));
        hub.on("GET", u"/v1/state"_s)
            .reply(HubReply::json(QJsonObject{{u"speaker"_s, u"mac"_s}, {u"muted"_s, false}, {u"devices"_s, QJsonArray()}}));
        hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(QJsonObject{{u"sessions"_s, QJsonArray()}}));
        hub.on("GET", u"/v1/events"_s).reply(HubReply::eventStream());
        hub.on("GET", u"/v1/inbox"_s).reply(HubReply::json(QJsonObject{{u"projects"_s, QJsonArray()}}));
        hub.on("GET", u"/v1/approvals"_s).reply(HubReply::json(QJsonObject{{u"enabled"_s, true}, {u"requests"_s, QJsonArray()}}));
        hub.on("GET", u"/v1/machines"_s)
            .reply(HubReply::json(QJsonObject{{u"machines"_s, QJsonArray{QJsonObject{
                                                   {u"origin"_s, u"studio"_s}, {u"name"_s, u"Studio"_s},
                                                   {u"online"_s, true}, {u"z5"_s, true}}}}}));
        hub.on("GET", u"/v1/threads"_s)
            .reply(HubReply::json(QJsonObject{{u"origin"_s, u"studio"_s}, {u"archived"_s, u"active"_s},
                                              {u"threads"_s, list}, {u"hasMore"_s, false}}));

        MacHubModel::Services services;
        services.store.load = noStoredPairing;
        services.store.savedPairingExists = nothingStored;
        services.store.save = [](Pairing) { return storeNothing(); };
        services.store.saveBootstrap = services.store.save;
        services.store.clear = storeNothing;
        services.defaults = &defaults;
        services.clock = &clock;
        services.sleeper = &clock;
        services.serviceProbe = std::make_shared<FakeUserServiceProbe>();
        model = std::make_unique<MacHubModel>(std::move(services));
        QCoro::waitFor(model->pair(Pairing(hub.baseUrl().toString(), u"bench-token"_s)));
        threads = std::make_unique<MacThreadsModel>(*model, MacThreadsModel::Services{.clock = &clock});
        attention = std::make_unique<MacAttentionModel>(*model, clock);
        QCoro::waitFor(threads->history().reload());
        QCoro::waitFor(attention->refresh());
        page = std::make_unique<MacThreadsPage>(model.get(), threads.get(), attention.get());
        page->resize(420, 760);
        page->show();
        settle();
    }

    void settle()
    {
        for (int turn = 0; turn < 10; ++turn)
            QCoreApplication::processEvents();
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    ManualClock clock;
    TestHub hub;
    std::unique_ptr<MacHubModel> model;
    std::unique_ptr<MacThreadsModel> threads;
    std::unique_ptr<MacAttentionModel> attention;
    std::unique_ptr<MacThreadsPage> page;
};

LoadedPage& loadedPage(int rows)
{
    ensureApplication();
    // Never destroyed, as the application is not.
    static auto* const pages = new std::map<int, LoadedPage*>;
    LoadedPage*& loaded = (*pages)[rows];
    if (!loaded)
        loaded = new LoadedPage(rows);
    return *loaded;
}

// What the page asks of the models on every update: the visible rows, the agent count and the
// automatic paging key, with the display rows cached.
void BM_PageUpdateReads(benchmark::State& state)
{
    LoadedPage& loaded = loadedPage(HistoryRows);
    MacThreadsModel& threads = *loaded.threads;
    MacThreadHistoryModel& history = threads.history();
    if (history.rows().size() != HistoryRows)
        state.SkipWithError("the history did not load");
    for (auto _ : state) {
        const qsizetype rows = history.displayRows(loaded.model->sessions()).size();
        const qsizetype visible = threads.visibleRows().size();
        const int agents = threads.agentThreadCount();
        benchmark::DoNotOptimize(MacThreadsPage::autoPageKey(rows, visible, threads.agentFilter(), history.hasMore()));
        benchmark::DoNotOptimize(agents);
    }
}
BENCHMARK(BM_PageUpdateReads)->Unit(benchmark::kMillisecond);

// The rows of the list, each with its machine, attention label and subtitle among all rows, made
// afresh (`fresh`) or shown again over the rows shown before.
void BM_ListRows(benchmark::State& state)
{
    LoadedPage& loaded = loadedPage(HistoryRows);
    const QList<SessionCard> display = loaded.threads->history().displayRows(loaded.model->sessions());
    const QList<SessionCard> visible = loaded.threads->visibleRows();
    const auto label = [&](const SessionCard& card) { return loaded.attention->attentionLabel(card); };
    const bool fresh = state.range(0) != 0;
    MacThreadListModel model;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            model.setRows({});
            model.showRows({}, {}, {}, label);
            state.ResumeTiming();
        }
        model.showRows(visible, display, loaded.threads->history().machines(), label);
    }
    state.counters["rows"] = double(visible.size());
}
BENCHMARK(BM_ListRows)->ArgName("fresh")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A whole update of the page after the agent filter changed: reads, rows and the keyed list.
void BM_PageRefreshAfterFilterChange(benchmark::State& state)
{
    LoadedPage& loaded = loadedPage(HistoryRows);
    bool include = false;
    for (auto _ : state) {
        include = !include;
        loaded.threads->setAgentFilter(include ? AgentThreadFilter::includeAgents : AgentThreadFilter::hideAgents);
        QCoreApplication::processEvents();
    }
    loaded.threads->setAgentFilter(AgentThreadFilter::hideAgents);
    loaded.settle();
}
BENCHMARK(BM_PageRefreshAfterFilterChange)->Unit(benchmark::kMillisecond);

// Scrolling the page by a few rows and painting what shows: as quick for 5,000 rows as for 50,
// since only the rows in sight are painted.
void BM_ScrollAndPaint(benchmark::State& state)
{
    LoadedPage& loaded = loadedPage(int(state.range(0)));
    auto* scroll = loaded.page->findChild<QScrollArea*>();
    QImage image(scroll->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = scroll->verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        bar->setValue((++step * 97) % std::max(bar->maximum(), 1));
        scroll->viewport()->render(&image);
    }
    state.counters["listHeight"] = double(loaded.page->list()->height());
}
BENCHMARK(BM_ScrollAndPaint)->Arg(50)->Arg(HistoryRows)->Unit(benchmark::kMicrosecond);

}  // namespace
