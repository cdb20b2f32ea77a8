// One hub state update (50 sessions, 20 recent lines, 10 devices) through the home page's
// redraw and relayout, beside the anchor of decoding that state from its JSON. Two states that
// differ in their speaker and mute take turns, so every redraw has something to change.

#include "BenchHubModel.h"
#include "BenchAnchor.h"

#include "attention/MacAttentionModel.h"
#include "design/MacAppearancePreferences.h"
#include "design/MacEnvironmentKeys.h"
#include "home/MacHomePage.h"
#include "live/MacHubModel.h"
#include "platform/UserDefaults.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "support/FakeUserServiceProbe.h"
#include "support/ManualClock.h"
#include "support/TestHub.h"
#include "talk/MacPushToTalk.h"
#include "threads/MacThreadsModel.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The QApplication is made on the first call and never deleted. It keeps references to argc and
// argv for its whole life, so both are static too. The platform plugin is chosen during
// construction, so the variable must be set before it; a value already in the environment wins
// over "offscreen".
QApplication& application()
{
    static int argc = 1;
    static char name[] = "HomePageBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* const app = new QApplication(argc, argv);
    return *app;
}

// "you" stays device-0, so the speaker is this computer when speaker is device-0 and another
// device when it is device-3. The 20 recent lines name thread-0 to thread-19, all of which
// sessions() also lists under the same origin.
QJsonObject stateJson(const QString& speaker, bool muted)
{
    QJsonArray devices;
    for (int i = 0; i < 10; ++i)
        devices.append(QJsonObject{{u"id"_s, u"device-%1"_s.arg(i)}, {u"name"_s, u"Speaker %1"_s.arg(i)},
                                   {u"platform"_s, i == 0 ? u"linux"_s : u"ios"_s}, {u"online"_s, true}});
    QJsonArray recent;
    for (int i = 0; i < 20; ++i)
        recent.append(QJsonObject{{u"id"_s, u"line-%1"_s.arg(i)}, {u"text"_s, u"Line %1 is done."_s.arg(i)},
                                  {u"origin"_s, u"studio"_s}, {u"thread_id"_s, u"thread-%1"_s.arg(i % 50)},
                                  {u"agent"_s, u"claude"_s}, {u"device"_s, speaker}});
    return {{u"speaker"_s, speaker}, {u"muted"_s, muted}, {u"you"_s, u"device-0"_s},
            {u"devices"_s, devices}, {u"recent"_s, recent}};
}

QJsonArray sessions()
{
    QJsonArray cards;
    // The remainders mix the cards: 10 are working (0, 5, up to 45), 8 are pinned (0, 7, up to
    // 49), and threads 0 and 35 are both.
    for (int i = 0; i < 50; ++i)
        cards.append(QJsonObject{{u"origin"_s, u"studio"_s}, {u"thread"_s, u"thread-%1"_s.arg(i)},
                                 {u"label"_s, u"Thread %1"_s.arg(i)}, {u"agent"_s, i % 2 ? u"codex"_s : u"claude"_s},
                                 {u"route"_s, u"r%1"_s.arg(i)}, {u"online"_s, true}, {u"working"_s, i % 5 == 0},
                                 {u"pinned"_s, i % 7 == 0}});
    return cards;
}

// The page over a hub model paired with a loopback hub, shown offscreen in a panel-like host.
struct ShownHome {
    ShownHome() : defaults(folder.filePath(u"defaults.ini"_s))
    {
        // The replies are in place before pairing, so requests that follow from it find an answer.
        hub.on("GET", u"/v1/state"_s).reply(HubReply::json(stateJson(u"device-0"_s, false)));
        hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(QJsonObject{{u"sessions"_s, sessions()}}));
        hub.on("GET", u"/v1/events"_s).reply(HubReply::eventStream());
        model = std::make_unique<MacHubModel>(benchhub::services(defaults, clock));
        QCoro::waitFor(model->pair(Pairing(hub.baseUrl().toString(), u"bench-token"_s)));
        QCoro::waitFor(model->refreshSessions());
        attention = std::make_unique<MacAttentionModel>(*model, clock);
        threads = std::make_unique<MacThreadsModel>(*model);
        panel.reset(MacPanelPage::home);
        panel.setVisible(true);
        // Written to the host before the page is built on it, so the page can find these values
        // from its constructor on.
        MacEnvironment::write<MacPanelStateKey>(&host, QPointer(&panel));
        MacEnvironment::write<MacAppearancePreferencesKey>(&host, QPointer(&appearance));
        MacEnvironment::write<MacLowResourceKey>(&host, true);
        page = new MacHomePage(model.get(), &talk, attention.get(), threads.get(), &host);
        host.resize(408, 560);
        // The host has no layout to size the page, so it gets the host's size by hand.
        page->resize(host.size());
        host.show();
        // Handles the events that showing the host has queued, which keeps them out of the first
        // measured update.
        QCoreApplication::processEvents();
    }

    // Declared ahead of defaults, whose file lies inside it; members are initialised in
    // declaration order.
    QTemporaryDir folder;
    UserDefaults defaults;
    ManualClock clock;
    TestHub hub;
    std::unique_ptr<MacHubModel> model;
    MacPushToTalk talk{defaults, clock, clock};
    std::unique_ptr<MacAttentionModel> attention;
    std::unique_ptr<MacThreadsModel> threads;
    MacPanelState panel{MacPanelPage::home, clock, clock};
    MacAppearancePreferences appearance{defaults};
    QWidget host;
    MacHomePage* page = nullptr;
};

void HomePage_StateUpdate(benchmark::State& state)
{
    application();
    // Needs application() first, because a QWidget cannot exist without a QApplication. The
    // library may call this function several times while it settles the iteration count; the
    // static keeps the pairing and page building to one time.
    static ShownHome* const shown = new ShownHome;
    const QByteArray states[] = {QJsonDocument(stateJson(u"device-0"_s, false)).toJson(),
                                 QJsonDocument(stateJson(u"device-3"_s, true)).toJson()};
    BenchAnchors anchors;
    int turn = 0;
    for (auto _ : state) {
        // The first pick is states[1], device-3 and muted, while the page was built from device-0
        // unmuted, so even the very first update changes something.
        const QByteArray& json = states[++turn % 2];
        anchors.run(state, "decodeState",
                    [&] { benchmark::DoNotOptimize(HubState::decode(QJsonDocument::fromJson(json).object())); });
        // The figure decodes the same JSON again, so it contains the anchor's work: at three times
        // the anchor, about two decodes' worth goes to accepting, redrawing and relayout.
        anchors.figure([&] {
            shown->model->acceptState(HubState::decode(QJsonDocument::fromJson(json).object()),
                                      shown->model->takeStateTicket());
            shown->page->sync();
            // Lays out at once instead of waiting for a posted layout request, which would need
            // the event loop to run.
            shown->page->layout()->activate();
        });
    }
    anchors.report(state);
}

}  // namespace

BENCHMARK(HomePage_StateUpdate)->Unit(benchmark::kMillisecond);
