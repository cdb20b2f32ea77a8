// The update check as a user and a screen reader meet it, with the built application (a test
// build) as its own process on the headless desktop, checking a local feed on loopback http named
// by CV_MAC_UPDATE_ORIGIN: Check Now, Later, a stopped feed, a malformed one and the automatic
// check when the panel opens. Pictures of each step are saved under the build folder (e2e-update/).
#include "AppProcess.h"

#include "platform/UserDefaults.h"
#include "support/AtSpiClient.h"
#include "support/DemoHubState.h"
#include "support/DesktopBootstrapFile.h"
#include "support/TestHub.h"
#include "support/UpdateFeedServer.h"
#include "support/WaitUntil.h"
#include "support/XTestKeyboard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto LaunchWait = 60s;
constexpr auto StepWait = 30s;
constexpr std::uint32_t Escape = 0xff1b;
const QString FeedPath = u"/releases/v1.json"_s;

// The build number the built application's manifest gives.
int installedBuild()
{
    QFile manifest(QFileInfo(QString::fromUtf8(CORVANE_APP_PATH)).dir().filePath(u"manifest.json"_s));
    if (!manifest.open(QIODevice::ReadOnly))
        return -1;
    return QJsonDocument::fromJson(manifest.readAll()).object().value(u"build"_s).toString().toInt();
}

QByteArray feedListing(int build)
{
    const QJsonObject release{{u"version"_s, u"0.1.0"_s}, {u"build"_s, build}};
    return QJsonDocument(QJsonObject{{u"schema"_s, 1}, {u"releases"_s, QJsonObject{{u"linux"_s, release}}}})
        .toJson(QJsonDocument::Compact);
}

class UpdateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb"_L1)
            GTEST_SKIP() << "needs a real X server: run through scripts/headless with CORVANE_TEST_QPA=xcb";
        ASSERT_TRUE(client.isConnected()) << client.problem().toStdString();
        ASSERT_TRUE(home.isValid());
        shots = QDir(QString::fromUtf8(CORVANE_E2E_UPDATE_SHOTS_DIR));
        ASSERT_TRUE(shots.mkpath(u"."_s));
        serveHubToToken(hub, token, demoHubState(), {});
        newer = installedBuild() + 1;
        ASSERT_GT(newer, 1) << "no manifest beside the application";
        feed = std::make_unique<UpdateFeedServer>(UpdateFeedServer::Transport::plain);
        feed->on(FeedPath, FeedReply::json(feedListing(newer)));
        origin = feed->origin();
    }

    void TearDown() override
    {
        endApplication(app);
        if (launched) {
            EXPECT_NO_THROW(clearStoredPairing());
        }
    }


    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = applicationEnvironment(home.path());
        AtSpiClient::publishTree(environment);
        environment.insert(u"CV_MAC_UPDATE_ORIGIN"_s, origin);
        return environment;
    }

    void launch()
    {
        ASSERT_NO_THROW(clearStoredPairing());
        launched = true;
        ASSERT_TRUE(DesktopBootstrapFile::write(home.path() + u"/.corvane"_s, hub.baseUrl(), token));
        ASSERT_TRUE(startApplication(app, environment(), log)) << app.errorString().toStdString();
        application = client.waitForApplication(app.processId(), LaunchWait);
        ASSERT_FALSE(application.isNull()) << "the application never published its tree";
        ASSERT_TRUE(panelShown(true)) << log.toStdString();
    }

    bool panelShown(bool shown)
    {
        return waitUntil([&] { return visibleWindows(app.processId(), u"Corvane"_s).isEmpty() != shown; }, LaunchWait);
    }

    // The first object the match finds within the wait, on screen or, with `anywhere`, scrolled
    // out of it too (the settings page is longer than the panel); fails the test with the tree
    // otherwise.
    std::optional<AtSpiNode> find(const std::function<bool(const AtSpiNode&)>& match, bool anywhere = true)
    {
        std::optional<AtSpiNode> found;
        spinUntil(
            [&] {
                const AtSpiNode tree = client.tree(application, !anywhere);
                if (const AtSpiNode* node = tree.find(match))
                    found = *node;
                return found.has_value();
            },
            StepWait);
        if (!found)
            ADD_FAILURE() << "not in the tree:\n" << client.tree(application, !anywhere).outline().toStdString();
        return found;
    }
    std::optional<AtSpiNode> dotShown()
    {
        return find([](const AtSpiNode& node) { return node.name == "Update available"_L1; }, false);
    }
    std::optional<AtSpiNode> named(const QString& role, const QString& name)
    {
        return find([&](const AtSpiNode& node) { return node.role == role && node.name == name; });
    }
    std::optional<AtSpiNode> startingWith(const QString& text)
    {
        return find([&](const AtSpiNode& node) { return node.name.startsWith(text); });
    }
    // Whether an object of that name is on screen now.
    bool shows(const QString& name) const
    {
        return client.tree(application).find([&](const AtSpiNode& node) { return node.name == name; }) != nullptr;
    }

    // Presses the button of that name as a screen reader does.
    bool press(const QString& name)
    {
        const std::optional<AtSpiNode> button = named(u"push button"_s, name);
        return button && client.act(button->object, u"Press"_s);
    }

    // Scrolls the settings page to its end with the mouse wheel, where the About section is.
    void scrollToAbout()
    {
        const QStringList windows = visibleWindows(app.processId(), u"Corvane"_s);
        ASSERT_FALSE(windows.isEmpty());
        ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, windows.constFirst(), u"200"_s,
                                                   u"300"_s, u"click"_s, u"--repeat"_s, u"40"_s, u"5"_s}),
                  0);
    }

    void photograph(const QString& name)
    {
        const QString problem = photographPanel(app.processId(), shots, name);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        QFile tree(shots.filePath(name + u".txt"_s));
        if (tree.open(QIODevice::WriteOnly))
            tree.write(client.tree(application).outline().toUtf8());
    }

    qsizetype feedRequests() const { return feed->requests().size(); }

    // What the check sent: nothing that tells the locale, a cookie or a query, and only the name.
    // The request is added to the feed's log beside the pictures, as the feed server prints it.
    void expectAnonymous(const HubRequest& request)
    {
        QFile record(shots.filePath(u"feed-requests.txt"_s));
        if (record.open(QIODevice::Append)) {
            record.write(request.method + ' ' + request.target + '\n');
            for (const auto& [name, value] : request.headers)
                record.write("  " + name + ": " + value + '\n');
        }
        EXPECT_EQ(request.target, FeedPath.toUtf8());
        EXPECT_EQ(request.header("user-agent"), QByteArray("Corvane"));
        EXPECT_EQ(request.header("accept-language").value_or("*"), QByteArray("*"));
        EXPECT_FALSE(request.header("cookie"));
        EXPECT_FALSE(request.header("authorization"));
    }

    AtSpiClient client;
    XTestKeyboard keyboard;
    TestHub hub;
    std::unique_ptr<UpdateFeedServer> feed;
    QString origin;
    int newer = 0;
    QTemporaryDir home;
    QDir shots;
    const QString token = DesktopBootstrapFile::randomToken();
    QProcess app;
    AtSpiObject application;
    QString log;
    bool launched = false;
};

TEST_F(UpdateEndToEnd, onX11CheckNowOffersTheReleaseUntilLaterAndSaysWhenTheFeedFails)
{
    launch();
    ASSERT_TRUE(press(u"Settings"_s));
    ASSERT_TRUE(named(u"push button"_s, u"Check Now"_s));
    EXPECT_EQ(feedRequests(), 0) << "the check is off by default and showing the section starts none";
    scrollToAbout();
    ASSERT_TRUE(press(u"Check Now"_s));
    const QString available = u"Version 0.1.0 (%1) is available."_s.arg(newer);
    ASSERT_TRUE(named(u"label"_s, available));
    ASSERT_EQ(feedRequests(), 1);
    expectAnonymous(feed->requests().constFirst());
    ASSERT_TRUE(named(u"push button"_s, u"Later"_s));
    EXPECT_TRUE(shows(u"Release Notes"_s));
    photograph(u"1-available"_s);
    ASSERT_TRUE(press(u"Back"_s));
    ASSERT_TRUE(dotShown());
    photograph(u"2-home-dot"_s);

    ASSERT_TRUE(press(u"Settings"_s));
    scrollToAbout();
    ASSERT_TRUE(press(u"Later"_s));
    ASSERT_TRUE(named(u"label"_s, u"Version 0.1.0 (%1) is available. You chose Later for this version."_s.arg(newer)));
    EXPECT_FALSE(shows(u"Later"_s));
    photograph(u"3-later"_s);
    ASSERT_TRUE(press(u"Back"_s));
    ASSERT_TRUE(named(u"push button"_s, u"Settings"_s));
    EXPECT_FALSE(shows(u"Update available"_s)) << "Later takes the dot away";
    photograph(u"4-home-no-dot"_s);

    feed->on(FeedPath, FeedReply::json("{\"schema\":"));
    ASSERT_TRUE(press(u"Settings"_s));
    scrollToAbout();
    ASSERT_TRUE(press(u"Check Now"_s));
    ASSERT_TRUE(startingWith(u"Couldn\u2019t read the update information."_s));
    ASSERT_EQ(feedRequests(), 2);
    expectAnonymous(feed->requests().constLast());
    photograph(u"5-malformed"_s);

    feed.reset();  // the server stops
    ASSERT_TRUE(press(u"Check Now"_s));
    ASSERT_TRUE(startingWith(u"Couldn\u2019t reach the update information."_s));
    photograph(u"6-unreachable"_s);
}

TEST_F(UpdateEndToEnd, onX11TheAutomaticCheckRunsOnceWhenThePanelOpens)
{
    {
        UserDefaults settings(home.filePath(u".config/Corvane/CorvaneMac.ini"_s));
        settings.setBool(u"corvane.updates.automatic"_s, true);
    }
    launch();
    ASSERT_TRUE(waitUntil([&] { return feedRequests() == 1; }, StepWait)) << "opening the panel checks once";
    expectAnonymous(feed->requests().constFirst());
    ASSERT_TRUE(dotShown());
    photograph(u"7-automatic-dot"_s);

    // Escape closes the panel; starting the application again opens it, as a second launch does.
    const QStringList windows = visibleWindows(app.processId(), u"Corvane"_s);
    ASSERT_FALSE(windows.isEmpty());
    ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, windows.constFirst()}), 0);
    keyboard.tap(keyboard.keycode(Escape));
    ASSERT_TRUE(panelShown(false));
    QProcess again;
    again.setProcessEnvironment(environment());
    again.start(QString::fromUtf8(CORVANE_APP_PATH), {});
    ASSERT_TRUE(again.waitForFinished(60'000));
    ASSERT_TRUE(panelShown(true));
    EXPECT_FALSE(spinUntil([&] { return feedRequests() > 1; }, 3s)) << "checked less than a day ago";
}

}  // namespace
