// The built application as its own process on the headless desktop's X server, paired through the
// desktop bootstrap file with a local test hub that this test serves.
#include "AppProcess.h"

#include "support/DemoHubState.h"
#include "support/DesktopBootstrapFile.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/PrivateSessionBus.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"
#include "support/TestHub.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto LaunchWait = 60s;
constexpr auto EventWait = 30s;

QByteArray eventFrame(const QByteArray& type, const QJsonObject& data)
{
    return "event: " + type + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

class CorvaneMacProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        authorization = "Bearer " + token.toLatin1();
        const auto authorised = [this](const HubRequest& request) {
            return request.header("authorization") == authorization;
        };
        // Routes match newest first: the token's routes, then a refusal for every other caller.
        for (const QString& path : {u"/v1/state"_s, u"/v1/sessions"_s, u"/v1/events"_s})
            hub.on("GET", path).reply(HubReply::error(401, u"unauthorized"_s, u"wrong or missing token"_s));
        hub.on("GET", u"/v1/state"_s).when(authorised).reply(HubReply::json(demoHubState()));
        hub.on("GET", u"/v1/sessions"_s).when(authorised).reply(HubReply::json(QJsonObject{{u"sessions"_s, QJsonArray()}}));
        hub.on("GET", u"/v1/events"_s).when(authorised).reply(HubReply::eventStream());
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
        if (launched) {
            EXPECT_NO_THROW(clearStoredPairing());
        }
    }

    // Each run starts without a stored pairing and leaves none behind.
    void launch()
    {
        ASSERT_NO_THROW(clearStoredPairing());
        launched = true;
        ASSERT_TRUE(DesktopBootstrapFile::write(bootstrapFolder(), hub.baseUrl(), token));
        app.setProcessEnvironment(applicationEnvironment(home.path()));
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QString::fromUtf8(CORVANE_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted()) << app.errorString().toStdString();
    }

    QString bootstrapFolder() const { return home.path() + u"/.corvane"_s; }
    qsizetype count(QStringView path) const { return hub.requests("GET", path).size(); }
    bool exited() const { return app.state() == QProcess::NotRunning; }
    std::string output() { return app.readAll().toStdString(); }

    TestHub hub;
    QTemporaryDir home;
    const QString token = DesktopBootstrapFile::randomToken();
    QByteArray authorization;
    QProcess app;
    bool launched = false;
};

TEST_F(CorvaneMacProcess, onX11PairsThroughTheBootstrapFileFollowsHubEventsAndQuitsOnSigterm)
{
    if (QGuiApplication::platformName() != "xcb"_L1)
        GTEST_SKIP() << "needs a real X server: run through scripts/headless with CORVANE_TEST_QPA=xcb";
    ASSERT_TRUE(home.isValid());
    launch();
    if (HasFatalFailure())
        return;

    // The imported pairing reaches the hub with its token, and the file is consumed.
    ASSERT_TRUE(TestHub::spinUntil([&] { return count(u"/v1/state") > 0 && hub.openStreamCount() == 1; }, LaunchWait))
        << output();
    EXPECT_FALSE(QFile::exists(bootstrapFolder() + u"/desktop-bootstrap.json"_s));
    const HubRequest stream = hub.streamRequests().constFirst();
    EXPECT_EQ(stream.header("authorization"), authorization);
    for (const HubRequest& request : hub.requests())
        EXPECT_EQ(request.header("authorization"), authorization) << request.method.toStdString() << ' '
                                                                  << request.path.toStdString();

    // A bootstrap import opens the panel at launch, on the real X server.
    EXPECT_TRUE(TestHub::spinUntil([&] { return !visibleWindows(app.processId(), u"Corvane"_s).isEmpty(); },
                                   LaunchWait))
        << output();

    // Events arrive in order on the one stream: a changed state is taken in place, the next voices
    // event makes the application read the voice catalog again, and a required snapshot makes it
    // read the state again, all without reconnecting.
    ASSERT_TRUE(TestHub::spinUntil([&] { return count(u"/v1/voices") > 0; }, EventWait)) << output();
    const qsizetype voicesBefore = count(u"/v1/voices");
    ASSERT_EQ(hub.pushEvent(eventFrame("state", demoHubState(true))), 1);
    ASSERT_EQ(hub.pushEvent(eventFrame("voices", QJsonObject())), 1);
    EXPECT_TRUE(TestHub::spinUntil([&] { return count(u"/v1/voices") > voicesBefore; }, EventWait)) << output();
    const qsizetype statesBefore = count(u"/v1/state");
    ASSERT_EQ(hub.pushEvent(eventFrame("snapshot_required", QJsonObject())), 1);
    EXPECT_TRUE(TestHub::spinUntil([&] { return count(u"/v1/state") > statesBefore; }, EventWait)) << output();
    EXPECT_EQ(hub.streamRequests().size(), 1);
    EXPECT_EQ(hub.openStreamCount(), 1);

    // SIGTERM runs the ordinary shutdown: exit status 0, and the stream is closed by the application.
    app.terminate();
    ASSERT_TRUE(TestHub::spinUntil([&] { return exited(); })) << output();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << output();
    EXPECT_TRUE(hub.waitForClientClose(stream.connection));
    EXPECT_EQ(hub.openStreamCount(), 0);
}

TEST_F(CorvaneMacProcess, onX11ASecondStartHandsOverToTheFirstAndEnds)
{
    if (QGuiApplication::platformName() != "xcb"_L1)
        GTEST_SKIP() << "needs a real X server: run through scripts/headless with CORVANE_TEST_QPA=xcb";
    launch();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(TestHub::spinUntil([&] { return count(u"/v1/state") > 0 && hub.openStreamCount() == 1; }, LaunchWait))
        << output();
    const qsizetype statesBefore = count(u"/v1/state");

    // The second start would load the stored pairing and open a stream of its own if it ran on.
    QProcess second;
    second.setProcessEnvironment(applicationEnvironment(home.path()));
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QString::fromUtf8(CORVANE_APP_PATH), {});
    ASSERT_TRUE(second.waitForStarted()) << second.errorString().toStdString();
    ASSERT_TRUE(TestHub::spinUntil([&] { return second.state() == QProcess::NotRunning; }, LaunchWait));
    const QString said = QString::fromLocal8Bit(second.readAll());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << said.toStdString();
    EXPECT_FALSE(said.contains(u"did not answer"_s)) << said.toStdString();

    EXPECT_FALSE(exited()) << "the first runs on";
    EXPECT_EQ(hub.streamRequests().size(), 1);
    EXPECT_EQ(count(u"/v1/state"), statesBefore);
    EXPECT_TRUE(visibleWindows(second.processId(), u"Corvane"_s).isEmpty());
    EXPECT_FALSE(visibleWindows(app.processId(), u"Corvane"_s).isEmpty()) << "the first shows its panel";
}

// Started where no session bus is known, the application says it needs one and ends at once. The
// D-Bus libraries would otherwise start a bus of their own, writing its address under the home.
TEST_F(CorvaneMacProcess, withoutASessionBusItSaysSoInOneLineAndStartsNothing)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment environment = applicationEnvironment(home.path());
    environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QString::fromUtf8(CORVANE_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted()) << app.errorString().toStdString();

    ASSERT_TRUE(TestHub::spinUntil([&] { return exited(); })) << "it runs on without a bus";
    const QString said = QString::fromLocal8Bit(app.readAll());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(app.exitCode(), 0);
    EXPECT_EQ(said.trimmed().split(u'\n').size(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(u"needs the session bus"_s)) << said.toStdString();
    EXPECT_FALSE(QFile::exists(home.path() + u"/.dbus"_s)) << "a bus of its own was started";
    EXPECT_TRUE(hub.requests().isEmpty());
}

// On a bus where no keychain service answers, the application says the keychain is unavailable and
// leaves the bootstrap file for a later start, where an unpaired one would have imported it.
TEST_F(CorvaneMacProcess, onX11WithoutAKeychainServiceItSaysSoAndErasesNothing)
{
    if (QGuiApplication::platformName() != "xcb"_L1)
        GTEST_SKIP() << "needs a real X server: run through scripts/headless with CORVANE_TEST_QPA=xcb";
    const PrivateSessionBus bus(PrivateSessionBus::Activation::none);
    ASSERT_TRUE(bus.isRunning());
    ASSERT_TRUE(DesktopBootstrapFile::write(bootstrapFolder(), hub.baseUrl(), token));
    QProcessEnvironment environment = applicationEnvironment(home.path());
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    QString said;
    QObject::connect(&app, &QProcess::readyRead, [&] { said += QString::fromLocal8Bit(app.readAll()); });
    app.start(QString::fromUtf8(CORVANE_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted()) << app.errorString().toStdString();

    EXPECT_TRUE(TestHub::spinUntil([&] { return said.contains(u"keyring (Secret Service) is unavailable"_s); },
                                   LaunchWait))
        << said.toStdString();
    // The panel, opened as a second start opens it, says it too (its page's text is the panel's
    // own tests' concern).
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QString::fromUtf8(CORVANE_APP_PATH), {});
    ASSERT_TRUE(second.waitForStarted()) << second.errorString().toStdString();
    ASSERT_TRUE(TestHub::spinUntil([&] { return second.state() == QProcess::NotRunning; }, LaunchWait));
    EXPECT_TRUE(TestHub::spinUntil([&] { return !visibleWindows(app.processId(), u"Corvane"_s).isEmpty(); },
                                   LaunchWait))
        << said.toStdString();
    EXPECT_FALSE(exited());
    EXPECT_TRUE(QFile::exists(bootstrapFolder() + u"/desktop-bootstrap.json"_s));
    EXPECT_TRUE(hub.requests().isEmpty());

    app.terminate();
    ASSERT_TRUE(TestHub::spinUntil([&] { return exited(); })) << said.toStdString();
    EXPECT_EQ(app.exitCode(), 0);
}

// A desktop whose tray is a StatusNotifier host (on the test's own session bus, where no keyring
// runs, so the application starts without a pairing).
TEST_F(CorvaneMacProcess, onX11WithAStatusNotifierTrayThePanelWaitsForAClick)
{
    if (QGuiApplication::platformName() != "xcb"_L1)
        GTEST_SKIP() << "needs a real X server: run through scripts/headless with CORVANE_TEST_QPA=xcb";
    if (!TestEnvironment::hasPrivateBus())
        GTEST_SKIP() << "needs the test's own session bus: run with CORVANE_TEST_PRIVATE_BUS=1";
    FakeStatusNotifierWatcher tray;
    ASSERT_TRUE(tray.isServing());
    app.setProcessEnvironment(applicationEnvironment(home.path()));
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QString::fromUtf8(CORVANE_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted()) << app.errorString().toStdString();

    ASSERT_TRUE(TestHub::spinUntil([&] { return !tray.items().isEmpty(); }, LaunchWait)) << output();
    EXPECT_TRUE(visibleWindows(app.processId(), u"Corvane"_s).isEmpty()) << "the tray shows the item";
    // A click toggles the panel: had it opened at launch, this would close it.
    QProcess::execute(u"xdotool"_s, {u"mousemove"_s, u"1000"_s, u"5"_s});
    tray.activateFirstItem(1000, 5);
    EXPECT_TRUE(TestHub::spinUntil([&] { return !visibleWindows(app.processId(), u"Corvane"_s).isEmpty(); },
                                   LaunchWait))
        << output();
}

}  // namespace
