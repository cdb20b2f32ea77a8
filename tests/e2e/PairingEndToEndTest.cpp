// Pairing as a new user pairs, and an iPhone after it: the built application as its own process on
// the headless desktop, started without a pairing against a local hub with the demo hub's phone
// pairing, driven through its accessibility tree as a screen reader user does, the clipboard
// owned and read by another X client. The panel is saved as a picture at each step (under the
// build folder, e2e-pairing/).
#include "AppProcess.h"

#include "hub/Pairing.h"
#include "support/AtSpiClient.h"
#include "support/DemoHubState.h"
#include "support/DesktopBootstrapFile.h"
#include "support/TestHub.h"
#include "support/WaitUntil.h"
#include "support/X11SelectionOwner.h"
#include "support/X11SelectionReader.h"
#include "support/devhub/DevHubPhonePairing.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Upper limits, not fixed delays: the longer one covers process start and the first tray icon, the
// shorter one a single reaction of the running application.
constexpr auto LaunchWait = 60s;
constexpr auto StepWait = 30s;

// Holds both ends of the pairing: the hub this test serves and the process that talks to it. The
// helpers look at the application from outside, through its accessibility tree, its X windows and
// the requests the hub recorded. GoogleTest builds a new fixture for each test, so hub, home
// folder and token are not shared between tests.
class PairingEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown still runs; it finds no
        // process and `launched` still false, and so leaves the keyring alone.
        if (QGuiApplication::platformName() != "xcb"_L1)
            GTEST_SKIP() << "needs a real X server: run through scripts/headless with CORVANE_TEST_QPA=xcb";
        ASSERT_TRUE(reader.isConnected()) << reader.problem().toStdString();
        ASSERT_TRUE(home.isValid());
        const auto authorised = serveHubToToken(hub, token, demoHubState(), QJsonArray());
        // The phone pairing gets the same token check as the state, session and event routes.
        phone = std::make_unique<DevHubPhonePairing>(hub, hub.baseUrl(), authorised);
        QObject::connect(phone.get(), &DevHubPhonePairing::minted, [this](const QString& link, bool replace) {
            minted.append({link, replace});
        });
        shots = QDir(QString::fromUtf8(CORVANE_E2E_PAIRING_SHOTS_DIR));
        ASSERT_TRUE(shots.mkpath(u"."_s));
        ASSERT_NO_THROW(clearStoredPairing());
        // Set once the keyring was cleared and before the process starts, so TearDown clears it
        // again even when a later step of SetUp fails.
        launched = true;
        QProcessEnvironment environment = applicationEnvironment(home.path());
        // Must come before the environment is handed over, since QProcess keeps a copy and later
        // changes would not reach it.
        AtSpiClient::publishTree(environment);
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&app, &QProcess::readyRead, [this] { log += QString::fromUtf8(app.readAll()); });
        app.start(QString::fromUtf8(CORVANE_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted()) << app.errorString().toStdString();
        // Each later search of the tree starts from this object.
        root = reader.waitForApplication(app.processId(), LaunchWait);
        ASSERT_FALSE(root.isNull()) << "the application never published its accessibility tree";
    }

    void TearDown() override
    {
        // The process ends before the keyring is cleared, so it cannot store a pairing afterwards.
        // This also holds when SetUp stopped early, as ending a process that is not running
        // returns at once.
        endApplication(app);
        if (launched) {
            EXPECT_NO_THROW(clearStoredPairing());
        }
    }

    std::string outline() const { return reader.tree(root).outline().toStdString(); }

    // Waits for a matching node. On timeout it records a non-fatal failure with the whole tree and
    // returns nothing, so a caller that needs the node must stop the test itself.
    std::optional<AtSpiNode> awaitNode(const std::function<bool(const AtSpiNode&)>& match, const std::string& what,
                                       std::chrono::milliseconds limit = StepWait)
    {
        std::optional<AtSpiNode> found = reader.waitFor(root, match, limit);
        if (!found)
            ADD_FAILURE() << "no " << what << " in the accessibility tree:\n" << outline();
        return found;
    }
    std::optional<AtSpiNode> awaitNamed(const QString& role, const QString& name)
    {
        return awaitNode([&](const AtSpiNode& node) { return node.role == role && node.name == name; },
                         role.toStdString() + " \"" + name.toStdString() + '"');
    }
    // Any object that reads this text.
    std::optional<AtSpiNode> awaitText(const QString& text)
    {
        return awaitNode([&](const AtSpiNode& node) { return node.name == text; }, '"' + text.toStdString() + '"');
    }
    // Waits for the button to appear, so a press can follow directly on the step that brings up
    // its page. False means that the button never came or that its action failed.
    bool press(const QString& name)
    {
        const std::optional<AtSpiNode> button = awaitNamed(u"push button"_s, name);
        return button && reader.act(button->object, u"Press"_s);
    }
    // Waits instead of looking once, because focus moves some time after the action that causes
    // it. Unlike awaitNode it records no failure, so callers assert the result.
    bool focused(const QString& role, const QString& name)
    {
        return reader.waitFor(root, [&](const AtSpiNode& node) {
            return node.role == role && node.name == name && node.has(AtSpiState::focused);
        }, StepWait).has_value();
    }

    // A left click on the tray icon, which shows the panel.
    void openPanel()
    {
        QString icon;
        // The condition also stores each search result, so `icon` holds the found window id when
        // the wait succeeds.
        ASSERT_TRUE(waitUntil([&] { return !(icon = trayIconWindow(app.processId())).isEmpty(); }, LaunchWait))
            << "no tray icon on screen; " << log.toStdString();
        // With --window the position counts from the icon's own corner, so 4, 4 falls on the icon
        // wherever the tray has put it. Move and click are one command, in that order.
        ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, icon, u"4"_s, u"4"_s, u"click"_s,
                                                   u"1"_s}),
                  0);
        ASSERT_TRUE(waitUntil([&] { return !visibleWindows(app.processId(), u"Corvane"_s).isEmpty(); }, StepWait));
    }
    // Gives the panel the keyboard, as a click on it does.
    void focusPanel()
    {
        const QStringList windows = visibleWindows(app.processId(), u"Corvane"_s);
        ASSERT_FALSE(windows.isEmpty());
        // --sync returns only once the window has the focus, so a key sent next does not go to the
        // window focused before.
        ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"windowfocus"_s, u"--sync"_s, windows.constFirst()}), 0);
    }
    // Return typed on the keyboard into the panel.
    void typeReturn()
    {
        focusPanel();
        // Without a window argument xdotool types into whichever window has the focus, which is
        // why the panel is focused first.
        ASSERT_EQ(QProcess::execute(u"xdotool"_s, {u"key"_s, u"Return"_s}), 0);
    }

    void photograph(const QString& name)
    {
        const QString problem = photographPanel(app.processId(), shots, name);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    }

    // The authorization header of each state request. A request without one adds an empty entry,
    // so positions here match those in the hub's list.
    QList<QByteArray> stateTokens() const
    {
        QList<QByteArray> tokens;
        for (const HubRequest& request : hub.requests("GET", u"/v1/state"_s))
            tokens.append(request.header("authorization").value_or(QByteArray()));
        return tokens;
    }
    // Bodies are parsed so that comparing two requests does not depend on key order or spacing. A
    // body that is not a JSON object becomes an empty one.
    QList<QJsonObject> phoneBodies() const
    {
        QList<QJsonObject> bodies;
        for (const HubRequest& request : hub.requests("POST", DevHubPhonePairing::Path))
            bodies.append(QJsonDocument::fromJson(request.body).object());
        return bodies;
    }

    // Every name, description and text the application's tree shows.
    QStringList shownTexts()
    {
        QStringList texts;
        // The tree is kept in a variable because the search returns pointers to its nodes.
        const AtSpiNode tree = reader.tree(root);
        for (const AtSpiNode* node : tree.findAll([](const AtSpiNode&) { return true; })) {
            texts << node->name << node->description;
            // What a field contains is not part of its name or description, so it is read with a
            // separate call.
            if (node->role == "text"_L1 || node->role == "label"_L1)
                texts << reader.text(node->object);
        }
        return texts;
    }

    AtSpiClient reader;
    TestHub hub;
    // Declared after the hub it works on, and so destroyed before it.
    std::unique_ptr<DevHubPhonePairing> phone;
    // The links the hub handed out, oldest first, each with its replace flag.
    QList<std::pair<QString, bool>> minted;
    QTemporaryDir home;
    QDir shots;
    const QString token = DesktopBootstrapFile::randomToken();
    QProcess app;
    QString log;
    bool launched = false;
    AtSpiObject root;
};

// One long journey in which each step starts from the state the previous one left: a refused
// token, a pasted link, the phone's QR code, its copied link, and last a hub that cannot offer
// phone access. Assertions stop the test where later steps could not go on; expectations let it
// continue.
TEST_F(PairingEndToEnd, onX11PairsByALinkOnTheClipboardThenPairsAnIPhone)
{
    // 1. Unpaired: the pairing page, the token first. A wrong token fails and is asked again.
    openPanel();
    focusPanel();
    ASSERT_TRUE(focused(u"text"_s, u"Device token"_s)) << outline();
    photograph(u"1-pairing-page"_s);
    const auto address = awaitNamed(u"text"_s, u"Hub URL"_s);
    const auto deviceToken = awaitNamed(u"text"_s, u"Device token"_s);
    ASSERT_TRUE(address && deviceToken);
    ASSERT_TRUE(reader.setText(address->object, hub.baseUrl().toString()));
    // The hub answers 401 to this token, which leads to the error awaited below.
    ASSERT_TRUE(reader.setText(deviceToken->object, u"wrong-token"_s));
    // Setting text through the accessibility tree is not relied on to move the focus, and Return
    // acts on the focused field.
    ASSERT_TRUE(reader.grabFocus(deviceToken->object));
    typeReturn();
    ASSERT_TRUE(awaitText(u"Confirm hub address"_s));
    photograph(u"1-review"_s);
    ASSERT_TRUE(press(u"Confirm and connect"_s));
    ASSERT_TRUE(awaitText(u"Couldn’t verify the hub and device token."_s));
    // After the refusal the token field is empty and focused while the address stays, so only the
    // token has to be entered again.
    EXPECT_TRUE(reader.text(deviceToken->object).isEmpty());
    EXPECT_TRUE(focused(u"text"_s, u"Device token"_s));
    EXPECT_EQ(reader.text(address->object), hub.baseUrl().toString());
    photograph(u"1-wrong-token"_s);

    // 2. The hub's link on the clipboard, pasted: the clipboard is emptied, and connecting pairs.
    {
        const QString link = DevHubPhonePairing::pairingLink(hub.baseUrl(), token);
        X11SelectionOwner clipboard("CLIPBOARD", link.toUtf8());
        ASSERT_TRUE(clipboard.owns());
        ASSERT_TRUE(press(u"Paste pairing link"_s));
        // An X selection has one owner at a time, so losing it shows that another client took or
        // cleared the clipboard. The wait ends before `clipboard` leaves its scope, which would
        // give up the selection anyway.
        EXPECT_TRUE(waitUntil([&] { return !clipboard.owns(); })) << "the link stays on the clipboard";
    }
    EXPECT_FALSE(readX11Selection("CLIPBOARD", "UTF8_STRING", 2s).has_value());
    EXPECT_EQ(reader.text(address->object), hub.baseUrl().toString());
    // The refused attempt may already have left entries. With two of them `before` is 2, and the
    // first request after the paste is at index 2.
    const qsizetype before = stateTokens().size();
    ASSERT_TRUE(press(u"Review address…"_s));
    ASSERT_TRUE(press(u"Confirm and connect"_s));
    ASSERT_TRUE(waitUntil([&] { return stateTokens().size() > before; }, StepWait));
    EXPECT_EQ(stateTokens().at(before), "Bearer " + token.toLatin1());
    ASSERT_TRUE(awaitNamed(u"push button"_s, u"Settings"_s)) << "home shows";
    photograph(u"2-paired-home"_s);

    // 3. Settings, Pair iPhone…: the offer, then the QR code once HTTPS is on.
    ASSERT_TRUE(press(u"Settings"_s));
    ASSERT_TRUE(press(u"Pair iPhone…"_s));
    ASSERT_TRUE(awaitText(u"Your iPhone needs HTTPS to reach this hub."_s));
    ASSERT_TRUE(awaitText(u"https://desk.example-tailnet.ts.net"_s));
    photograph(u"3-enable-offer"_s);
    ASSERT_TRUE(press(u"Enable Phone Access"_s));
    ASSERT_TRUE(awaitNode([](const AtSpiNode& node) { return node.name == "iPhone pairing QR code"_L1; }, "QR code"));
    ASSERT_EQ(minted.size(), 1);
    const QString phoneLink = minted.constFirst().first;
    // The first link is minted with the replace flag set; the one for another iPhone in step 4
    // comes without it.
    EXPECT_TRUE(minted.constFirst().second);
    photograph(u"3-qr"_s);
    // The decoding check runs only where zbarimg is installed. It reads the picture saved just
    // above, so the two file names must agree.
    const QString zbar = QStandardPaths::findExecutable(u"zbarimg"_s);
    if (!zbar.isEmpty()) {
        QProcess read;
        read.start(zbar, {u"--quiet"_s, u"--raw"_s, shots.filePath(u"3-qr.png"_s)});
        ASSERT_TRUE(read.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(read.readAllStandardOutput()).trimmed(), phoneLink);
    }
    // The link may be on screen as a QR code, but neither its token nor its scheme may appear in
    // text that a screen reader can reach.
    const QString phoneToken = Pairing::parseLink(phoneLink).token();
    for (const QString& text : shownTexts()) {
        EXPECT_FALSE(text.contains(phoneToken)) << text.toStdString();
        EXPECT_FALSE(text.contains(u"corvane://"_s)) << text.toStdString();
    }

    // 4. Copied for another client to read, concealed, and gone a minute later.
    ASSERT_TRUE(press(u"Copy pairing link"_s));
    ASSERT_TRUE(awaitNamed(u"push button"_s, u"Copied"_s));
    EXPECT_EQ(readX11Selection("CLIPBOARD", "UTF8_STRING"), std::optional(phoneLink.toUtf8()));
    // Clipboard managers that honour this KDE hint leave a selection marked secret out of their
    // history.
    EXPECT_EQ(readX11Selection("CLIPBOARD", "x-kde-passwordManagerHint"), std::optional("secret"_ba));
    photograph(u"4-copied"_s);
    // The limit leaves half a minute beyond the expected one, since the removal happens in the
    // other process and each probe may itself take a second.
    EXPECT_TRUE(waitUntil([] { return !readX11Selection("CLIPBOARD", "UTF8_STRING", 1s).has_value(); }, 90s));
    ASSERT_TRUE(press(u"Add another iPhone"_s));
    ASSERT_TRUE(waitUntil([&] { return minted.size() == 2; }, StepWait));
    EXPECT_FALSE(minted.constLast().second);
    ASSERT_TRUE(press(u"Done"_s));
    EXPECT_TRUE(focused(u"push button"_s, u"Pair iPhone…"_s));

    // 5. Unavailable: the hub's message without its override; Try again asks the same again.
    phone->setMode(DevHubPhonePairing::Mode::unavailable);
    ASSERT_TRUE(press(u"Pair iPhone…"_s));
    QString shownMessage = DevHubPhonePairing::unavailableMessage();
    // U+202E reverses the direction of the text after it. awaitText compares whole names, so the
    // step fails if the application shows the message with that character still in it.
    shownMessage.remove(QChar(0x202E));
    ASSERT_TRUE(awaitText(shownMessage));
    photograph(u"5-unavailable"_s);
    // Counted once the message is shown, so the request behind it is included. With 3 requests so
    // far, the retry is the fourth, at index 3, and is compared with the one at index 2.
    const qsizetype asked = phoneBodies().size();
    ASSERT_TRUE(press(u"Try again"_s));
    ASSERT_TRUE(waitUntil([&] { return phoneBodies().size() == asked + 1; }, StepWait));
    EXPECT_EQ(phoneBodies().constLast(), phoneBodies().at(asked - 1));
}

}  // namespace
