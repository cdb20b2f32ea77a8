// Each card of the needs page looks its thread's question up on every showing. With 200 threads
// waiting, the page's reads go a few at a time: this measures the time from showing the page until
// every card shows what became of its question, and, for comparison, 200 lookups let loose at once.

#include "attention/MacAttentionModel.h"
#include "attentionviews/MacNeedsCard.h"
#include "attentionviews/MacNeedsPage.h"
#include "hub/HubDeadline.h"
#include "live/MacHubModel.h"
#include "live/MacHubModelHarness.h"
#include "platform/UserDefaults.h"
#include "support/FakeUserServiceProbe.h"
#include "support/ManualClock.h"
#include "support/TestHub.h"
#include "support/WaitUntil.h"
#include "threads/MacThreadsModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int WaitingThreads = 200;
constexpr std::chrono::seconds Limit{60};

QJsonObject inboxThread(int index)
{
    return {{u"origin"_s, u"studio"_s},     {u"thread"_s, u"thread-%1"_s.arg(index)},
            {u"title"_s, u"Task %1"_s.arg(index)}, {u"project"_s, u"corvane"_s},
            {u"agent"_s, u"claude"_s},       {u"machine"_s, u"Studio"_s},
            {u"revision"_s, u"r1"_s},        {u"status"_s, u"needs"_s},
            {u"at"_s, 1'699'999'000},        {u"readable"_s, true},
            {u"pinned"_s, false},            {u"settled"_s, false},
            {u"snoozed"_s, false},           {u"children"_s, QJsonArray()}};
}

// A card listing with one open question, as a waiting thread's cards usually read.
QJsonObject askingListing()
{
    const QJsonObject block{{u"type"_s, u"ask"_s},
                            {u"state"_s, u"pending"_s},
                            {u"question"_s, u"Deploy now?"_s},
                            {u"options"_s, QJsonArray{u"Yes"_s, u"No"_s}},
                            {u"expiresAt"_s, hubDateText(QDateTime::currentDateTimeUtc().addSecs(3600))}};
    const QJsonObject card{{u"id"_s, u"card_1"_s}, {u"text"_s, u"A card"_s}, {u"content"_s, QJsonArray{block}}};
    return {{u"pending"_s, QJsonArray{card}}, {u"cards"_s, QJsonArray{card}}};
}

// An attention model paired with a loopback hub whose inbox holds 200 waiting threads, read once.
struct WaitingInbox {
    WaitingInbox() : defaults(folder.filePath(u"defaults.ini"_s))
    {
        QJsonArray waiting;
        for (int index = 0; index < WaitingThreads; ++index)
            waiting.append(inboxThread(index));
        hub.on("GET", u"/v1/state"_s)
            .reply(HubReply::json(QJsonObject{{u"speaker"_s, u"mac"_s}, {u"muted"_s, false}, {u"devices"_s, QJsonArray()}}));
        hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(QJsonObject{{u"sessions"_s, QJsonArray()}}));
        hub.on("GET", u"/v1/events"_s).reply(HubReply::eventStream());
        hub.on("GET", u"/v1/inbox"_s)
            .reply(HubReply::json(QJsonObject{{u"projects"_s, QJsonArray{QJsonObject{{u"project"_s, u"corvane"_s},
                                                                                    {u"threads"_s, waiting}}}}}));
        hub.on("GET", u"/v1/approvals"_s)
            .reply(HubReply::json(QJsonObject{{u"enabled"_s, true}, {u"requests"_s, QJsonArray()}}));
        hub.on("GET", u"/v1/cards"_s).reply(HubReply::json(askingListing()));

        MacHubModel::Services services;
        services.store = store.operations();
        services.defaults = &defaults;
        services.clock = &clock;
        services.sleeper = &clock;
        services.serviceProbe = std::make_shared<FakeUserServiceProbe>();
        model = std::make_unique<MacHubModel>(std::move(services));
        QCoro::waitFor(model->pair(Pairing(hub.baseUrl().toString(), u"bench-token"_s)));
        attention = std::make_unique<MacAttentionModel>(*model, clock);
        threads = std::make_unique<MacThreadsModel>(*model);
        QCoro::waitFor(attention->refresh());
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    FakePairingStore store;
    ManualClock clock;
    TestHub hub;
    std::unique_ptr<MacHubModel> model;
    std::unique_ptr<MacAttentionModel> attention;
    std::unique_ptr<MacThreadsModel> threads;
};

// Made on first use, once the application runs; ended before the application ends.
std::unique_ptr<WaitingInbox> sharedInbox;

WaitingInbox& waitingInbox()
{
    if (!sharedInbox)
        sharedInbox = std::make_unique<WaitingInbox>();
    return *sharedInbox;
}

// From showing the page until each of its 200 cards has its question; the top card's wait is
// counted too.
void BM_NeedsPageUntilEveryCardHasItsQuestion(benchmark::State& state)
{
    WaitingInbox& inbox = waitingInbox();
    if (inbox.attention->needs().size() != WaitingThreads) {
        state.SkipWithError("the inbox did not load");
        return;
    }
    double firstQuestion = -1;  // milliseconds until the top card had its question
    for (auto _ : state) {
        firstQuestion = -1;
        const qsizetype before = inbox.hub.requests("GET", u"/v1/cards"_s).size();
        auto page = std::make_unique<MacNeedsPage>(inbox.attention.get(), inbox.threads.get(), inbox.clock);
        page->resize(408, 700);
        page->show();
        const QList<MacNeedsCard*> cards = page->waitingCards();
        QElapsedTimer shown;
        shown.start();
        const auto asks = [](const MacNeedsCard* card) {
            return card->question() && card->question()->kind == MacAttentionQuestion::Kind::ask;
        };
        const bool answered = spinUntil(
            [&] {
                if (firstQuestion < 0 && asks(cards.first()))
                    firstQuestion = double(shown.nsecsElapsed()) / 1e6;
                return std::all_of(cards.cbegin(), cards.cend(), asks);
            },
            Limit);
        if (!answered || inbox.hub.requests("GET", u"/v1/cards"_s).size() - before != WaitingThreads) {
            state.SkipWithError("not every card got its question from one read");
            return;
        }
        state.PauseTiming();
        page.reset();
        spinUntil([&] { return !inbox.attention->reading(); }, Limit);
        state.ResumeTiming();
    }
    state.counters["cards"] = WaitingThreads;
    state.counters["inFlight"] = MacNeedsPage::QuestionLookupsAtOnce;
    state.counters["firstQuestionMs"] = firstQuestion;
}
BENCHMARK(BM_NeedsPageUntilEveryCardHasItsQuestion)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same 200 lookups all started at once, as cards without turns would start them.
void BM_TwoHundredLookupsAtOnce(benchmark::State& state)
{
    WaitingInbox& inbox = waitingInbox();
    for (auto _ : state) {
        int answered = 0;
        std::vector<QCoro::Task<>> lookups;
        for (const InboxThread& item : inbox.attention->needs()) {
            lookups.push_back([](MacAttentionModel* attention, InboxThread thread, int* count) -> QCoro::Task<> {
                co_await attention->question(std::move(thread));
                ++*count;
            }(inbox.attention.get(), item, &answered));
        }
        if (!spinUntil([&] { return answered == WaitingThreads; }, Limit)) {
            state.SkipWithError("the lookups did not end");
            return;
        }
    }
    state.counters["inFlight"] = WaitingThreads;
}
BENCHMARK(BM_TwoHundredLookupsAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The application lives on main's stack, so that it ends before the statics made while it ran (the
// hub client's shared sessions, which it ends as it goes), and after the inbox.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedInbox.reset();
    // Tasks cancelled with the inbox end on the event loop.
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    return 0;
}
