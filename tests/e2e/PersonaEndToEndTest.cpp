// The persona as a user and a screen reader meet it, with the built application as its own
// process on the headless desktop: paired with the demo hub and its local speaker agent, driven
// through its accessibility tree over AT-SPI while the hub speaks lines of a thread. Pictures of
// each step are saved under the build folder (e2e-persona/).
#include "AppProcess.h"

#include "support/AtSpiClient.h"
#include "support/DemoHubState.h"
#include "support/DesktopBootstrapFile.h"
#include "support/PrivateSoundServer.h"
#include "support/SpeakerAgentFiles.h"
#include "support/TalkPeer.h"
#include "support/TestHub.h"
#include "support/UserUnitRegistry.h"
#include "support/WaitUntil.h"
#include "support/XTestKeyboard.h"
#include "support/devhub/DevHubDemo.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto LaunchWait = 60s;
constexpr auto StepWait = 30s;
// A menu opens at once when its click arrives; past this the click is taken as lost.
constexpr auto PopUpWait = 10s;
constexpr auto PaintWait = 300ms;
constexpr auto SkipSettles = 1500ms;
constexpr std::uint32_t Down = 0xff54;
constexpr std::uint32_t Space = 0x20;
constexpr std::uint32_t Return = 0xff0d;
// The role a screen reader reads for the floating panel's card, and the room round it in pictures.
const QString CardRole = u"panel"_s;
constexpr int CardMargin = 12;
// The tray menu's items in their order, as the keyboard walks them.
const QStringList TrayMenu{u"Open Corvane"_s, u"Floating Mirel"_s, u"Playback\u2026"_s, u"Threads\u2026"_s,
                           u"Keep Open"_s,    u"Window Scale (100%)"_s, u"Settings\u2026"_s, u"Health"_s,
                           u"Quit Corvane"_s};
// With the floating panel on screen, its own items follow "Floating Mirel".
const QStringList TrayMenuWithFloating = TrayMenu.mid(0, 2)
                                         + QStringList{u"Pin Floating Mirel on Top"_s, u"Large Floating Mirel"_s,
                                                       u"Focus Floating Mirel"_s}
                                         + TrayMenu.mid(2);

// A window of the test's own that counts the presses it gets.
class ClickCounter final : public QWidget {
public:
    ClickCounter() { setWindowFlags(Qt::Window | Qt::FramelessWindowHint); }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class PersonaEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb"_L1)
            GTEST_SKIP() << "needs a real X server: run through scripts/headless with CORVANE_TEST_QPA=xcb";
        ASSERT_TRUE(client.isConnected()) << client.problem().toStdString();
        sound = std::make_unique<PrivateSoundServer>();
        ASSERT_TRUE(sound->isRunning());
        ASSERT_TRUE(home.isValid());
        shots = QDir(QString::fromUtf8(CORVANE_E2E_PERSONA_SHOTS_DIR));
        ASSERT_TRUE(shots.mkpath(u"."_s));
        // The demo's state is served in place of this one.
        const auto authorised = serveHubToToken(hub, token, demoHubState(), demoSessionCards());
        peer = std::make_unique<TalkPeer>(hub, demoSessionCards(), authorised);
        DevHubDemo::Options options;
        if (withSpeakerAgent())
            options.speakerHome = home.path();
        demo = std::make_unique<DevHubDemo>(hub, authorised, options);
        ASSERT_TRUE(demo->failure().isEmpty()) << demo->failure().toStdString();
    }

    void TearDown() override
    {
        endApplication(app);
        if (launched) {
            EXPECT_NO_THROW(clearStoredPairing());
        }
    }

    virtual bool withSpeakerAgent() const { return true; }

    void launch()
    {
        ASSERT_NO_THROW(clearStoredPairing());
        launched = true;
        ASSERT_TRUE(DesktopBootstrapFile::write(home.path() + u"/.corvane"_s, hub.baseUrl(), token));
        QProcessEnvironment environment = applicationEnvironment(home.path());
        AtSpiClient::publishTree(environment);
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&app, &QProcess::readyRead, [this] { log += QString::fromUtf8(app.readAll()); });
        app.start(QString::fromUtf8(CORVANE_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted()) << app.errorString().toStdString();
        ASSERT_TRUE(waitUntil([&] { return hub.openStreamCount() == 1; }, LaunchWait)) << log.toStdString();
        application = client.waitForApplication(app.processId(), LaunchWait);
        ASSERT_FALSE(application.isNull()) << "the application never published its tree";
        ASSERT_TRUE(waitUntil([&] { return !visibleWindows(app.processId(), u"Corvane"_s).isEmpty(); }, LaunchWait));
    }

    // The first object the match finds within the wait; fails the test with the tree otherwise.
    std::optional<AtSpiNode> find(const std::function<bool(const AtSpiNode&)>& match,
                                  std::chrono::milliseconds limit = StepWait)
    {
        std::optional<AtSpiNode> found = client.waitFor(application, match, limit);
        if (!found)
            ADD_FAILURE() << "not in the tree:\n" << client.tree(application).outline().toStdString();
        return found;
    }
    std::optional<AtSpiNode> named(const QString& role, const QString& name, std::chrono::milliseconds limit = StepWait)
    {
        return find([&](const AtSpiNode& node) { return node.role == role && node.name == name; }, limit);
    }

    // The panel as it is on screen once it had a moment to paint; a test failure when it is not.
    QImage grab()
    {
        spinUntil([] { return false; }, PaintWait);
        const QStringList windows = visibleWindows(app.processId(), u"Corvane"_s);
        if (windows.isEmpty()) {
            ADD_FAILURE() << "the panel is not on screen";
            return {};
        }
        return QGuiApplication::primaryScreen()->grabWindow(WId(windows.constFirst().toULongLong())).toImage();
    }

    // Saves the panel as `name`.png, and what a screen reader reads of it as `name`.txt; gives
    // the picture.
    QImage photograph(const QString& name)
    {
        const QImage picture = grab();
        EXPECT_TRUE(picture.save(shots.filePath(name + u".png"_s))) << name.toStdString();
        saveTree(name);
        return picture;
    }
    // What a screen reader reads of the application, as `name`.txt.
    void saveTree(const QString& name)
    {
        QFile tree(shots.filePath(name + u".txt"_s));
        if (tree.open(QIODevice::WriteOnly))
            tree.write(client.tree(application).outline().toUtf8());
    }

    // Pixels of the glow's and the waveform's yellow-green in the picture's outer band.
    static bool lit(QRgb pixel)
    {
        const QColor colour = QColor::fromRgb(pixel);
        return colour.hsvHue() >= 45 && colour.hsvHue() <= 110 && colour.hsvSaturation() > 110 && colour.value() > 110;
    }
    // Only the part of the area on the picture counts: a strip at the screen's edge has its glow
    // margin past it.
    static int litPixels(const QImage& picture, const QRect& wanted)
    {
        const QRect area = wanted.intersected(picture.rect());
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                count += lit(picture.pixel(x, y)) ? 1 : 0;
        }
        return count;
    }
    static int litEdgePixels(const QImage& picture)
    {
        const int band = 6;
        const QRect inner = picture.rect().adjusted(band, band, -band, -band);
        return litPixels(picture, picture.rect()) - litPixels(picture, inner);
    }
    // The heading's band, where the waveform runs beside the portrait.
    static QRect heading(const QImage& picture) { return QRect(100, 120, picture.width() - 120, 40); }

    // The application's windows on screen, the menus and lists it pops up among them.
    QStringList windowsOnScreen() const { return applicationWindows(app.processId()); }

    // Waits until a window pops up beside the ones on screen before, to take the keys.
    bool poppedUp(const QStringList& before, std::chrono::milliseconds wait = StepWait) const
    {
        // A window new to the screen: a tooltip going as the menu opens leaves the count unchanged.
        const bool shown = spinUntil(
            [&] {
                const QStringList now = windowsOnScreen();
                return std::any_of(now.cbegin(), now.cend(), [&](const QString& window) { return !before.contains(window); });
            },
            wait);
        if (!shown && wait == StepWait)
            ADD_FAILURE() << "nothing popped up beside " << before.join(u' ').toStdString() << "; tray icon "
                          << trayIcon().toStdString();
        return shown;
    }

    QString trayIcon() const { return trayIconWindow(app.processId()); }

    // Opens the tray icon's menu with a right click, as a user does, and picks the item with the
    // keyboard: menus are popups, which the accessibility tree of the application leaves out.
    bool chooseFromTrayMenu(const QString& item, const QStringList& menu = TrayMenu)
    {
        const QString icon = trayIcon();
        if (icon.isEmpty()) {
            ADD_FAILURE() << "no tray icon of the application on screen";
            return false;
        }
        const qsizetype at = menu.indexOf(item);
        const QStringList before = windowsOnScreen();
        if (at < 0)
            return false;
        // Once the floating panel has shown, the whole suite's run has lost a first right click on
        // the icon (never seen alone; the cause is not yet found), so a second click may open it.
        bool opened = false;
        for (int click = 0; click < 2 && !opened; ++click) {
            if (QProcess::execute(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, icon, u"4"_s, u"4"_s, u"click"_s, u"3"_s}) != 0)
                return false;
            opened = poppedUp(before, click == 0 ? PopUpWait : StepWait);
        }
        if (!opened)
            return false;
        for (qsizetype step = 0; step <= at; ++step)
            keyboard.tap(keyboard.keycode(Down));
        keyboard.tap(keyboard.keycode(Return));
        return true;
    }

    // Clicks the middle of the object as a pointer does.
    bool click(const AtSpiNode& node)
    {
        const QRect area = client.extents(node.object);
        if (area.isEmpty())
            return false;
        const QPoint middle = area.center();
        return QProcess::execute(u"xdotool"_s, {u"mousemove"_s, QString::number(middle.x()), QString::number(middle.y()),
                                                u"click"_s, u"1"_s}) == 0;
    }

    // The status a health row reads: the label after its title's.
    static QString statusOf(const AtSpiNode& tree, const QString& title)
    {
        const QList<const AtSpiNode*> labels = tree.findAll([](const AtSpiNode& node) { return node.role == "label"_L1; });
        for (qsizetype at = 0; at + 1 < labels.size(); ++at) {
            if (labels[at]->name == title)
                return labels[at + 1]->name;
        }
        return {};
    }

    // Gives the panel the keyboard, as a click on it does.
    void focusPanel()
    {
        const QStringList windows = visibleWindows(app.processId(), u"Corvane"_s);
        ASSERT_FALSE(windows.isEmpty());
        ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, windows.constFirst()}), 0);
    }

    static int peakOf(const QList<qint16>& samples)
    {
        int loudest = 0;
        for (const qint16 sample : samples)
            loudest = std::max(loudest, std::abs(int(sample)));
        return loudest;
    }

    // Presses the button of that name as a screen reader does.
    bool press(const QString& name)
    {
        const std::optional<AtSpiNode> button = named(u"push button"_s, name);
        return button && client.act(button->object, u"Press"_s);
    }

    qsizetype count(QByteArrayView method, QStringView path) const { return hub.requests(method, path).size(); }

    // How many alerts of the application saying `text` came on the accessibility bus so far.
    qsizetype alertsSaying(const QString& text) const
    {
        return std::count_if(client.events().cbegin(), client.events().cend(), [&](const AtSpiEvent& event) {
            return event.source.service == application.service && event.type == "object:state-changed:showing"_L1
                && event.detail1 == 1 && event.role == AtSpiRole::alert && event.name == text;
        });
    }

    // The floating panel's card, once it holds a control of that role and name.
    std::optional<AtSpiNode> cardWith(const QString& role, const QString& name)
    {
        return find([&](const AtSpiNode& node) {
            return node.role == CardRole && node.name == "Corvane"_L1 && node.find(role, name);
        });
    }
    // That control on the floating panel's card, once it is there.
    std::optional<AtSpiNode> onCard(const QString& role, const QString& name)
    {
        const std::optional<AtSpiNode> card = cardWith(role, name);
        return card ? std::optional(*card->find(role, name)) : std::nullopt;
    }

    // Saves the screen round the card as `name`.png, and what a screen reader reads of the
    // application as `name`.txt.
    void photographCard(const QString& name, const AtSpiNode& card)
    {
        spinUntil([] { return false; }, PaintWait);
        const QRect area = client.extents(card.object).adjusted(-CardMargin, -CardMargin, CardMargin, CardMargin);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        EXPECT_TRUE(screen.copy(area).save(shots.filePath(name + u".png"_s))) << name.toStdString();
        saveTree(name);
    }

    AtSpiClient client;
    XTestKeyboard keyboard;
    std::unique_ptr<PrivateSoundServer> sound;
    TestHub hub;
    const ServedUserUnit relay{u"corvane-relay.service"_s};
    std::unique_ptr<TalkPeer> peer;
    std::unique_ptr<DevHubDemo> demo;
    QTemporaryDir home;
    QDir shots;
    const QString token = DesktopBootstrapFile::randomToken();
    QProcess app;
    AtSpiObject application;
    QString log;
    bool launched = false;
};

TEST_F(PersonaEndToEnd, onX11ALineIsSeenHeardOfAndSteeredFromTheHomePage)
{
    // A screen reader runs and listens for alerts, as Linux screen readers take them.
    ASSERT_TRUE(client.setScreenReaderEnabled(true));
    ASSERT_TRUE(client.listen(u"object:state-changed:showing"_s));
    launch();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(named(u"push button"_s, u"Speaker output"_s));
    const QImage idle = photograph(u"1-home-idle"_s);

    // 1. While a line is spoken: its captions written out, its thread in the heading, the glow lit.
    ASSERT_TRUE(demo->speech().speak());
    ASSERT_TRUE(find([](const AtSpiNode& node) {
        return node.name == "Captions"_L1 && node.description.contains(u"pytest"_s);
    }));
    // The glow and the waveform follow the words: the brightest look counts. Reading the tree
    // holds up this process, and with it the demo agent's meter, so the looks come first and go
    // on while the line lasts.
    const int litEdge = litEdgePixels(idle) + 400;
    const int litWave = litPixels(idle, heading(idle)) + 100;
    QImage speaking;
    int edge = -1;
    int wave = -1;
    for (int look = 0; look < 40 && (edge <= litEdge || wave <= litWave) && demo->speech().isSpeaking(); ++look) {
        const QImage again = grab();
        if (litEdgePixels(again) > edge)
            speaking = again;
        edge = std::max(edge, litEdgePixels(again));
        wave = std::max(wave, litPixels(again, heading(again)));
    }
    EXPECT_GT(edge, litEdge) << "the glow is dark";
    EXPECT_GT(wave, litWave) << "the waveform is flat";
    EXPECT_TRUE(speaking.save(shots.filePath(u"1-home-speaking.png"_s)));
    ASSERT_TRUE(find([](const AtSpiNode& node) {
        return node.name == "Captions"_L1 && node.description.contains(u"Ctrl+C"_s);
    }));
    EXPECT_TRUE(named(u"label"_s, u"Fix the build"_s));
    saveTree(u"1-home-speaking"_s);
    ASSERT_TRUE(waitUntil([&] { return !demo->speech().isSpeaking(); }, StepWait));
    ASSERT_TRUE(find([](const AtSpiNode& node) { return node.role == "label"_L1 && node.name == "Last spoken"_L1; }));
    EXPECT_FALSE(client.tree(application).find([](const AtSpiNode& node) {
        return node.name == "Captions"_L1 && !node.description.isEmpty();
    })) << "the captions clear after the line";
    photograph(u"1-home-after"_s);

    // 2. Mute sends one request each way; Skip ends the line being spoken.
    ASSERT_TRUE(press(u"Mute"_s));
    ASSERT_TRUE(waitUntil([&] { return count("POST", u"/v1/mute") == 1; }));
    ASSERT_TRUE(named(u"push button"_s, u"Unmute"_s));
    ASSERT_TRUE(press(u"Unmute"_s));
    ASSERT_TRUE(waitUntil([&] { return count("POST", u"/v1/mute") == 2; }));
    ASSERT_TRUE(named(u"push button"_s, u"Mute"_s));
    ASSERT_TRUE(demo->speech().speak());
    ASSERT_TRUE(find([](const AtSpiNode& node) { return node.name == "Captions"_L1 && !node.description.isEmpty(); }));
    ASSERT_TRUE(press(u"Skip"_s));
    EXPECT_TRUE(waitUntil([&] { return !demo->speech().isSpeaking(); })) << "Skip ends the line";
    spinUntil([] { return false; }, SkipSettles);  // no speaker can be chosen while a skip settles

    // The speaker picker from the keyboard: Down to the phone and Space switch once.
    ASSERT_TRUE(press(u"Speaker output"_s));
    const std::optional<AtSpiNode> speakers = named(u"list"_s, u"Speaker"_s);
    ASSERT_TRUE(speakers);
    photograph(u"2-picker"_s);
    focusPanel();
    ASSERT_TRUE(client.grabFocus(speakers->object));
    ASSERT_TRUE(find([](const AtSpiNode& node) { return node.name == "Speaker"_L1 && node.has(AtSpiState::focused); }));
    ASSERT_TRUE(keyboard.usable());
    keyboard.tap(keyboard.keycode(Down));
    photograph(u"2-picker-down"_s);
    keyboard.tap(keyboard.keycode(Space));
    ASSERT_TRUE(waitUntil([&] { return count("POST", u"/v1/speaker"_s) == 1; }, StepWait)) << log.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(hub.requests("POST", u"/v1/speaker"_s).constFirst().body)[u"id"_s].toString(),
              u"phone"_s);
    EXPECT_TRUE(waitUntil([&] { return alertsSaying(u"Speaker: Pixel."_s) > 0; }, StepWait))
        << "a screen reader never hears of the switch";
    EXPECT_FALSE(spinUntil([&] { return count("POST", u"/v1/speaker"_s) > 1; }, 1500ms)) << "one switch only";
    EXPECT_EQ(alertsSaying(u"Speaker: Pixel."_s), 1) << "the switch is heard once";
    photograph(u"2-switched"_s);
    // The picker opened again lists the new speaker first, as the selected one.
    ASSERT_TRUE(press(u"Speaker output"_s));
    const std::optional<AtSpiNode> again = named(u"list"_s, u"Speaker"_s);
    ASSERT_TRUE(again && !again->children.isEmpty());
    EXPECT_EQ(again->children.constFirst().name, u"Pixel"_s);
    photograph(u"2-picker-again"_s);
    ASSERT_TRUE(press(u"Speaker output"_s));
}

TEST_F(PersonaEndToEnd, onX11PlaybackAndHealthShowTheAgentsAtWork)
{
    launch();
    if (HasFatalFailure())
        return;
    // 3. Playback, from the tray's menu: played here during a line, the wake phrase, the lines.
    ASSERT_TRUE(demo->speech().speak());
    ASSERT_TRUE(chooseFromTrayMenu(u"Playback\u2026"_s));
    ASSERT_TRUE(named(u"label"_s, u"Playing on this Mac"_s));
    EXPECT_TRUE(named(u"label"_s, u"Wake phrase \u201cHey Mirel\u201d, On"_s));
    EXPECT_TRUE(find([](const AtSpiNode& node) { return node.name.startsWith(u"I ran pytest on the parser."_s); }));
    photograph(u"3-playback"_s);
    ASSERT_TRUE(waitUntil([&] { return !demo->speech().isSpeaking(); }, StepWait));

    // Health: the paired hub, connected, and both agents running after a refresh.
    ASSERT_TRUE(chooseFromTrayMenu(u"Health"_s));
    ASSERT_TRUE(named(u"label"_s, u"Paired hub"_s));
    ASSERT_TRUE(press(u"Refresh"_s));
    ASSERT_TRUE(named(u"push button"_s, u"Refresh"_s)) << "the refresh ends";
    const AtSpiNode health = client.tree(application);
    EXPECT_TRUE(health.find(u"label"_s, hub.baseUrl().toString()));
    EXPECT_TRUE(health.find(u"label"_s, u"Connected"_s));
    EXPECT_EQ(statusOf(health, u"Relay"_s), u"Running"_s);
    EXPECT_EQ(statusOf(health, u"Speaker"_s), u"Running"_s);
    photograph(u"3-health"_s);
}

TEST_F(PersonaEndToEnd, onX11TheVoicesSettingsChooseAPreviewAndRetryABusyLanguage)
{
    launch();
    if (HasFatalFailure())
        return;
    // 6. Settings, Voices.
    ASSERT_TRUE(press(u"Settings"_s));
    ASSERT_TRUE(named(u"label"_s, u"Settings"_s));
    ASSERT_TRUE(press(u"Voices"_s));
    ASSERT_TRUE(named(u"push button"_s, u"Preview Nova"_s));
    photograph(u"6-voices"_s);

    // Choosing the default voice sends one write.
    ASSERT_TRUE(press(u"Nova"_s));
    ASSERT_TRUE(waitUntil([&] { return count("POST", u"/v1/voices") == 1; }));
    EXPECT_EQ(QJsonDocument::fromJson(hub.requests("POST", u"/v1/voices"_s).constFirst().body)[u"voice"_s].toString(),
              u"nova"_s);
    EXPECT_FALSE(spinUntil([&] { return count("POST", u"/v1/voices") > 1; }, 1s)) << "one write only";

    // A preview sounds on the speaker (the private sound server's sink).
    ASSERT_TRUE(press(u"Preview Amber"_s));
    ASSERT_TRUE(named(u"push button"_s, u"Stop preview"_s));
    // The demo speaks and encodes the sample when first asked, which takes seconds on a busy
    // machine; the preview sounds once it is fetched and decoded.
    ASSERT_TRUE(waitUntil([&] { return count("GET", u"/v1/voices/amber/preview.m4a") == 1; }, StepWait));
    ASSERT_TRUE(sound->startRecording());
    photograph(u"6-previewing"_s);
    EXPECT_GT(peakOf(sound->recordedUntilHeard(1000)), 1000) << "the preview is silent";

    // With the hub busy, a language change says so and is tried once more ten seconds later.
    demo->voices().makeNextLanguageWriteBusy();
    const std::optional<AtSpiNode> language = named(u"combo box"_s, u"Speech language"_s);
    ASSERT_TRUE(language);
    const QStringList beforeList = windowsOnScreen();
    ASSERT_TRUE(click(*language));  // its list opens on the current language
    ASSERT_TRUE(poppedUp(beforeList));
    keyboard.tap(keyboard.keycode(Down));
    keyboard.tap(keyboard.keycode(Return));
    ASSERT_TRUE(waitUntil([&] { return count("PUT", u"/v1/settings/language") == 1; }));
    // Cooling down: the picker waits, disabled, for the one retry, and the page's voice issue
    // notice says why, leading to the setting.
    ASSERT_TRUE(find([](const AtSpiNode& node) {
        return node.role == "combo box"_L1 && node.name == "Speech language"_L1 && !node.has(AtSpiState::enabled);
    }));
    const auto saysBusy = [](const AtSpiNode& node) {
        return node.role == "label"_L1 && node.name.endsWith(u"The hub is busy. Retrying in 10 seconds\u2026"_s);
    };
    ASSERT_TRUE(find(saysBusy));
    EXPECT_TRUE(named(u"push button"_s, u"Show setting"_s));
    photograph(u"6-busy"_s);
    ASSERT_TRUE(waitUntil([&] { return count("PUT", u"/v1/settings/language") == 2; }));
    const QList<HubRequest> writes = hub.requests("PUT", u"/v1/settings/language"_s);
    EXPECT_GE(writes[1].received - writes[0].received, 10s) << "retried before 10 s";
    ASSERT_TRUE(find([](const AtSpiNode& node) {
        return node.role == "combo box"_L1 && node.name == "Speech language"_L1 && node.has(AtSpiState::enabled);
    }));
    EXPECT_FALSE(client.tree(application).find(u"label"_s, u"Unsaved"_s)) << "the retried write took";
    EXPECT_TRUE(spinUntil([&] { return !client.tree(application).find(saysBusy); }, StepWait))
        << "the notice goes with the issue";
    EXPECT_FALSE(spinUntil([&] { return count("PUT", u"/v1/settings/language") > 2; }, 1s)) << "retried once";
    photograph(u"6-retried"_s);
}

// The second run: the speaker agent is installed but stopped, so no meter, captions or heartbeat.
class PersonaEndToEndWithTheSpeakerStopped : public PersonaEndToEnd {
protected:
    bool withSpeakerAgent() const override { return false; }
};

TEST_F(PersonaEndToEndWithTheSpeakerStopped, onX11CaptionsAndGlowStayDarkAndHealthSaysStopped)
{
    const QString root = home.filePath(u"agent"_s);
    ASSERT_TRUE(QDir().mkpath(root));
    writeUnit(home.path(), unitRunning(root));
    launch();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(named(u"push button"_s, u"Speaker output"_s));
    const QImage idle = photograph(u"7-stopped-idle"_s);
    ASSERT_TRUE(demo->speech().speak());
    ASSERT_TRUE(named(u"label"_s, u"Fix the build"_s));
    spinUntil([] { return false; }, 2s);
    const QImage speaking = photograph(u"7-stopped-speaking"_s);
    EXPECT_FALSE(client.tree(application).find([](const AtSpiNode& node) {
        return node.name == "Captions"_L1 && !node.description.isEmpty();
    })) << "no captions without the agent";
    EXPECT_LT(litEdgePixels(speaking), litEdgePixels(idle) + 200) << "the glow lit without the agent";
    ASSERT_TRUE(waitUntil([&] { return !demo->speech().isSpeaking(); }, StepWait));

    // Health answers: the relay runs, the speaker is stopped.
    ASSERT_TRUE(press(u"Health"_s));
    ASSERT_TRUE(named(u"label"_s, u"Paired hub"_s));
    ASSERT_TRUE(press(u"Refresh"_s));
    ASSERT_TRUE(named(u"push button"_s, u"Refresh"_s)) << "the refresh ends";
    const AtSpiNode health = client.tree(application);
    EXPECT_EQ(statusOf(health, u"Relay"_s), u"Running"_s);
    EXPECT_EQ(statusOf(health, u"Speaker"_s), u"Stopped"_s);
    photograph(u"7-stopped-health"_s);
    // Still answering: a mute goes out at once.
    ASSERT_TRUE(press(u"Back"_s));
    ASSERT_TRUE(press(u"Mute"_s));
    EXPECT_TRUE(waitUntil([&] { return count("POST", u"/v1/mute") == 1; }));
}

TEST_F(PersonaEndToEnd, onX11ThePillLayoutCollapsesToTheStrip)
{
    launch();
    if (HasFatalFailure())
        return;
    // 4. The pill layout collapses the panel to the strip.
    ASSERT_TRUE(demo->speech().speak());
    const std::optional<AtSpiNode> pill = named(u"check box"_s, u"Pill strip"_s);
    ASSERT_TRUE(pill);
    ASSERT_TRUE(click(*pill));
    const std::optional<AtSpiNode> status = named(u"label"_s, u"Now speaking. Fix the build"_s);
    ASSERT_TRUE(status);
    ASSERT_TRUE(named(u"push button"_s, u"Expand"_s));
    const QRect strip = client.extents(status->object).united(client.extents(named(u"push button"_s, u"Expand"_s)->object));
    // The strip's own meter loop lights it a few steps after it shows.
    QImage collapsed;
    EXPECT_TRUE(waitUntil([&] {
        collapsed = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return litPixels(collapsed, strip.adjusted(-60, -20, 20, 20)) > 200;
    })) << "the strip's waveform and glow are dark";
    collapsed.save(shots.filePath(u"4-strip.png"_s));

    // Pinned, a click on its status passes to the window beneath, while its mute still mutes.
    ASSERT_TRUE(press(u"Pin on top"_s));
    ASSERT_TRUE(waitUntil([&] { return !client.tree(application).find(u"push button"_s, u"Expand"_s); }))
        << "a pinned strip cannot expand";
    ClickCounter beneath;
    beneath.setGeometry(strip.adjusted(-80, -30, 30, 30));
    beneath.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));
    spinUntil([] { return false; }, PaintWait);
    const std::optional<AtSpiNode> pinnedStatus = named(u"label"_s, u"Now speaking. Fix the build"_s);
    ASSERT_TRUE(pinnedStatus);
    ASSERT_TRUE(click(*pinnedStatus));
    EXPECT_TRUE(waitUntil([&] { return beneath.presses > 0; })) << "the click stayed on the strip";
    QGuiApplication::primaryScreen()->grabWindow(0).save(shots.filePath(u"4-strip-pinned.png"_s));
    const std::optional<AtSpiNode> mute = named(u"push button"_s, u"Mute"_s);
    ASSERT_TRUE(mute);
    const int before = beneath.presses;
    ASSERT_TRUE(click(*mute));
    EXPECT_TRUE(waitUntil([&] { return count("POST", u"/v1/mute") == 1; }));
    EXPECT_EQ(beneath.presses, before) << "the mute's click went through";
    beneath.hide();

    // Unpinned again, Expand brings the panel back.
    const std::optional<AtSpiNode> unpin = named(u"check box"_s, u"Unpin"_s);
    ASSERT_TRUE(unpin && click(*unpin));
    ASSERT_TRUE(press(u"Expand"_s));
    ASSERT_TRUE(named(u"push button"_s, u"Speaker output"_s)) << "the panel is back";
    photograph(u"4-expanded"_s);
}

TEST_F(PersonaEndToEnd, onX11TheFloatingPanelPinnedTalksFromItsFaceAndUnpinsFromItsPin)
{
    launch();
    if (HasFatalFailure())
        return;
    // 5. The floating panel from the tray's menu, made large there too.
    ASSERT_TRUE(chooseFromTrayMenu(u"Floating Mirel"_s));
    ASSERT_TRUE(onCard(u"push button"_s, u"Expand"_s));
    ASSERT_TRUE(chooseFromTrayMenu(u"Large Floating Mirel"_s, TrayMenuWithFloating));
    const std::optional<AtSpiNode> large = cardWith(u"push button"_s, u"Make compact"_s);
    ASSERT_TRUE(large);
    EXPECT_TRUE(large->find(u"push button"_s, u"Open Corvane"_s));
    EXPECT_TRUE(large->find(u"push button"_s, u"Hide"_s));
    EXPECT_EQ(client.extents(large->object).size(), QSize(332, 152));
    photographCard(u"5-floating-large"_s, *large);

    // Pinned from its own pin: the size button, the grip and the bottom row go.
    const std::optional<AtSpiNode> pin = onCard(u"push button"_s, u"Pin on top"_s);
    ASSERT_TRUE(pin && click(*pin));
    const std::optional<AtSpiNode> pinned = cardWith(u"push button"_s, u"Unpin"_s);
    ASSERT_TRUE(pinned);
    EXPECT_FALSE(pinned->find(u"push button"_s, u"Make compact"_s));
    EXPECT_FALSE(pinned->find(u"push button"_s, u"Hide"_s));
    photographCard(u"5-floating-pinned"_s, *pinned);

    // Away from its face and pin, a click passes to the window beneath.
    const QRect card = client.extents(pinned->object);
    ClickCounter beneath;
    beneath.setGeometry(card.adjusted(-30, -30, 30, 30));
    beneath.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));
    spinUntil([] { return false; }, PaintWait);
    const QPoint bare = card.bottomRight() - QPoint(40, 30);
    ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"mousemove"_s, QString::number(bare.x()), QString::number(bare.y()),
                                               u"click"_s, u"1"_s}),
              0);
    EXPECT_TRUE(waitUntil([&] { return beneath.presses > 0; })) << "the click stayed on the pinned panel";
    beneath.hide();

    // A click on the face starts a capture.
    const std::optional<AtSpiNode> face = onCard(u"push button"_s, u"Talk"_s);
    ASSERT_TRUE(face && click(*face));
    const std::optional<AtSpiNode> listening = cardWith(u"push button"_s, u"Stop and review"_s);
    ASSERT_TRUE(listening) << log.toStdString();
    photographCard(u"5-floating-listening"_s, *listening);

    // A click on the pin unpins it: the size button is back.
    const std::optional<AtSpiNode> unpin = onCard(u"push button"_s, u"Unpin"_s);
    ASSERT_TRUE(unpin && click(*unpin));
    const std::optional<AtSpiNode> unpinned = cardWith(u"push button"_s, u"Make compact"_s);
    ASSERT_TRUE(unpinned);
    EXPECT_TRUE(unpinned->find(u"push button"_s, u"Pin on top"_s));
    photographCard(u"5-floating-unpinned"_s, *unpinned);
}

}  // namespace
