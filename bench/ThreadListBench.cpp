/*
 * Times how the thread list is made from 2,000 history rows and 50 live cards: the cached list, a
 * fresh merge, a merge across all machines, and a text search by way of the threads model or
 * straight over the rows. The rows are built as JSON, served by a loopback hub and loaded through
 * a paired hub model, so they take the decoding path of a real fetch. The benchmarks share that
 * one loaded history, built on first use and outside the timed loops. A benchmark that changes its
 * machine selection must therefore put it back before it returns.
 */
#include "BenchHubModel.h"
#include "live/MacHubModel.h"
#include "platform/UserDefaults.h"
#include "support/FakeUserServiceProbe.h"
#include "support/ManualClock.h"
#include "support/TestHub.h"
#include "threads/MacThreadHistoryModel.h"
#include "threads/MacThreadsModel.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int HistoryRows = 2000;
constexpr int LiveCards = 50;

// Static because QCoreApplication keeps a reference to `argc` and uses `argv` for as long as it
// lives.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "ThreadListBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// Rows are one minute apart, newest first. The three words step at different rates, so their
// combinations vary: row 45 takes words 0, 15 % 15 = 0 and 6, giving "fix fix Café 45".
QJsonObject historyRow(int index, double now)
{
    // Titles of a few words, some with accents, as agent threads are named.
    static const QStringList words{u"fix"_s,    u"the"_s,       u"build"_s, u"Résumé"_s, u"parser"_s,
                                   u"deploy"_s, u"Café"_s,      u"tests"_s, u"flaky"_s,  u"render"_s,
                                   u"cache"_s,  u"migration"_s, u"ÉTÉ"_s,   u"docs"_s,   u"review"_s};
    const QString title = words[index % words.size()] + u' ' + words[(index / 3) % words.size()] + u' '
        + words[(index / 7) % words.size()] + u' ' + QString::number(index);
    return QJsonObject{{u"thread"_s, u"thread-%1"_s.arg(index)}, {u"title"_s, title}, {u"project"_s, u"p"_s},
                       {u"agent"_s, index % 2 ? u"codex"_s : u"claude"_s}, {u"model"_s, u"m"_s},
                       {u"at"_s, now - index * 60}, {u"phase"_s, u"idle"_s}, {u"archived"_s, false},
                       {u"settled"_s, false}, {u"pinned"_s, false}};
}

QJsonObject liveCard(int index, int generation)
{
    // Every other live card is also in the fetched history.
    return QJsonObject{{u"origin"_s, u"studio"_s},
                       {u"thread"_s, u"thread-%1"_s.arg(index * 2)},
                       {u"label"_s, u"Live %1"_s.arg(index)},
                       {u"ago"_s, generation + index}};
}

// Two generations hold the same threads in the same order and differ only in `ago`: card 3 has 3
// in generation 0 and 4 in generation 1. Their thread numbers are the even ones from 0 to 98, all
// of which the history has too.
QList<SessionCard> liveCards(int generation)
{
    QList<SessionCard> cards;
    for (int index = 0; index < LiveCards; ++index)
        cards.append(SessionCard::decode(liveCard(index, generation)));
    return cards;
}

// A hub model paired with a loopback hub whose one machine lists 2,000 threads, and the history
// loaded from it.
struct LoadedHistory {
    LoadedHistory() : defaults(folder.filePath(u"defaults.ini"_s))
    {
        // The rows are dated by the same manual clock that the models get, so their ages do not
        // depend on when the bench runs.
        const double now = clock.wallSeconds();
        QJsonArray rows;
        for (int index = 0; index < HistoryRows; ++index)
            rows.append(historyRow(index, now));
        // The replies are registered before `pair`, which is the first to contact the hub. The
        // session list is empty, so the live cards come only from the lists the benchmarks pass
        // in.
        hub.on("GET", u"/v1/state"_s)
            .reply(HubReply::json(QJsonObject{{u"speaker"_s, u"mac"_s}, {u"muted"_s, false}, {u"devices"_s, QJsonArray()}}));
        hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(QJsonObject{{u"sessions"_s, QJsonArray()}}));
        hub.on("GET", u"/v1/events"_s).reply(HubReply::eventStream());
        hub.on("GET", u"/v1/machines"_s)
            .reply(HubReply::json(QJsonObject{{u"machines"_s, QJsonArray{QJsonObject{
                                                   {u"origin"_s, u"studio"_s}, {u"name"_s, u"Studio"_s},
                                                   {u"online"_s, true}, {u"z5"_s, true}}}}}));
        hub.on("GET", u"/v1/threads"_s)
            .reply(HubReply::json(QJsonObject{{u"origin"_s, u"studio"_s}, {u"archived"_s, u"active"_s},
                                              {u"threads"_s, rows}, {u"hasMore"_s, false}}));

        model = std::make_unique<MacHubModel>(benchhub::services(defaults, clock));
        // Waiting runs the event loop until the task ends; the history can only be fetched once
        // the model is paired.
        QCoro::waitFor(model->pair(Pairing(hub.baseUrl().toString(), u"bench-token"_s)));
        history = std::make_unique<MacThreadHistoryModel>(*model, &clock);
        QCoro::waitFor(history->reload());
    }

    // The order of the fields matters: `defaults` takes its path from `folder`, and `history`
    // refers to `model`, so it must be destroyed first.
    QTemporaryDir folder;
    UserDefaults defaults;
    ManualClock clock;
    TestHub hub;
    std::unique_ptr<MacHubModel> model;
    std::unique_ptr<MacThreadHistoryModel> history;
};

LoadedHistory& loadedHistory()
{
    // Comes before the static below, so that the application is built first and destroyed last.
    ensureApplication();
    static LoadedHistory loaded;
    return loaded;
}

// Views ask for the display rows on every redraw; unchanged inputs return the cached list.
void BM_DisplayRowsCacheHit(benchmark::State& state)
{
    LoadedHistory& loaded = loadedHistory();
    const QList<SessionCard> recents = liveCards(0);
    // The count stays at 2,000, not 2,050, because each live card repeats a history row. This call
    // also builds the list before timing starts.
    if (loaded.history->displayRows(recents).size() != HistoryRows)
        state.SkipWithError("the history did not load");
    for (auto _ : state)
        benchmark::DoNotOptimize(loaded.history->displayRows(recents));
}
BENCHMARK(BM_DisplayRowsCacheHit)->Unit(benchmark::kMicrosecond);

// New live cards (their ages moved on) make the display rows be merged and de-duplicated again.
void BM_DisplayRowsCacheMiss(benchmark::State& state)
{
    LoadedHistory& loaded = loadedHistory();
    const QList<SessionCard> recents[] = {liveCards(0), liveCards(1)};
    int turn = 0;
    // The index runs 1, 0, 1, 0, so no call gets the same cards as the one before it.
    for (auto _ : state)
        benchmark::DoNotOptimize(loaded.history->displayRows(recents[++turn % 2]));
}
BENCHMARK(BM_DisplayRowsCacheMiss)->Unit(benchmark::kMicrosecond);

// The same across all machines, where the merged rows are also sorted by history order.
void BM_DisplayRowsCacheMissAllMachines(benchmark::State& state)
{
    LoadedHistory& loaded = loadedHistory();
    // Changes the shared history, outside the timed loop; the selection is set back to the one
    // machine at the end.
    QCoro::waitFor(loaded.history->selectAllMachines());
    const QList<SessionCard> recents[] = {liveCards(0), liveCards(1)};
    int turn = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(loaded.history->displayRows(recents[++turn % 2]));
    QCoro::waitFor(loaded.history->selectMachine(u"studio"_s));
}
BENCHMARK(BM_DisplayRowsCacheMissAllMachines)->Unit(benchmark::kMicrosecond);

// The threads page lists its rows on every redraw: 2,000 threads searched for two words.
void BM_VisibleRowsTwoWordQuery(benchmark::State& state)
{
    LoadedHistory& loaded = loadedHistory();
    // Has a history of its own, which must be loaded here; the query and filter leave the shared
    // one alone.
    MacThreadsModel threads(*loaded.model, {.clock = &loaded.clock});
    QCoro::waitFor(threads.history().reload());
    // No title holds "cafe" or "FIX" in this spelling, so matches such as row 45 depend on folding
    // case and accents.
    threads.setQuery(u"cafe  FIX"_s);
    threads.setAgentFilter(AgentThreadFilter::includeAgents);
    qsizetype shown = 0;
    for (auto _ : state)
        shown = threads.visibleRows().size();
    // Keeps a fast time from being reported for a search over an empty list or one without
    // matches.
    if (threads.history().rows().size() != HistoryRows || shown == 0)
        state.SkipWithError("the search found nothing among the history");
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_VisibleRowsTwoWordQuery)->Unit(benchmark::kMicrosecond);

// The same search over rows none of whose texts were folded before: the first search of a list.
void BM_SearchUnfoldedRows(benchmark::State& state)
{
    LoadedHistory& loaded = loadedHistory();
    const QList<SessionCard> rows = loaded.history->displayRows(liveCards(0));
    // Folded once, outside the loop, so that only the work on the rows is timed.
    const QString query = foldedSearchText(u"cafe  FIX"_s);
    qsizetype shown = 0;
    for (auto _ : state)
        shown = std::count_if(rows.cbegin(), rows.cend(), [&](const SessionCard& card) { return threadMatchesQuery(card, query); });
    // Set anew by each pass, not summed, so this is the number of matches in one search.
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_SearchUnfoldedRows)->Unit(benchmark::kMicrosecond);

}  // namespace
