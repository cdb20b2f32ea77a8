// Threads and what needs the user, used as a screen reader user uses them: the built application
// as its own process on the headless desktop, paired through the desktop bootstrap file with a
// local hub that serves demo threads, driven only through its accessibility tree on the
// accessibility bus (and, where a reader clicks an object, a click at its place). The panel is
// saved as a picture at each step (under the build folder, e2e-threads/).
#include "AppProcess.h"

#include "support/AtSpiClient.h"
#include "support/DemoHubState.h"
#include "support/DesktopBootstrapFile.h"
#include "support/TalkPeer.h"
#include "support/TestHub.h"
#include "support/ThreadsPeer.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto LaunchWait = 60s;
constexpr auto StepWait = 30s;
// How long a test waits for a request that must not come (a second send, a send before a
// confirmation).
constexpr auto SettleWait = 1500ms;

class ThreadsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb"_L1)
            GTEST_SKIP() << "needs a real X server: run through scripts/headless with CORVANE_TEST_QPA=xcb";
        ASSERT_TRUE(reader.isConnected()) << reader.problem().toStdString();
        ASSERT_TRUE(home.isValid());
        QJsonObject state = demoHubState();
        state.insert(u"delivery_receipts"_s, true);
        const auto authorised = serveHubToToken(hub, token, state, ThreadsPeer::sessionCards());
        talk = std::make_unique<TalkPeer>(hub, ThreadsPeer::sessionCards(), authorised);
        threads = std::make_unique<ThreadsPeer>(hub, *talk, authorised);
        shots = QDir(QString::fromUtf8(CORVANE_E2E_THREADS_SHOTS_DIR));
        ASSERT_TRUE(shots.mkpath(u"."_s));
        launch();
    }

    void TearDown() override
    {
        endApplication(app);
        if (launched) {
            EXPECT_NO_THROW(clearStoredPairing());
        }
    }

    virtual void prepare(QProcessEnvironment&) {}

    void launch()
    {
        ASSERT_NO_THROW(clearStoredPairing());
        launched = true;
        ASSERT_TRUE(DesktopBootstrapFile::write(home.path() + u"/.corvane"_s, hub.baseUrl(), token));
        QProcessEnvironment environment = applicationEnvironment(home.path());
        AtSpiClient::publishTree(environment);
        prepare(environment);
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&app, &QProcess::readyRead, [this] { log += QString::fromUtf8(app.readAll()); });
        app.start(QString::fromUtf8(CORVANE_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted()) << app.errorString().toStdString();
        ASSERT_TRUE(waitUntil([&] { return hub.openStreamCount() == 1; }, LaunchWait)) << log.toStdString();
        root = reader.waitForApplication(app.processId(), LaunchWait);
        ASSERT_FALSE(root.isNull()) << "the application never published its accessibility tree";
    }

    std::string outline() const { return reader.tree(root).outline().toStdString(); }

    // The first object on screen that satisfies `match`, once there is one; a test failure that
    // prints the tree when none comes.
    std::optional<AtSpiNode> awaitNode(const std::function<bool(const AtSpiNode&)>& match, const char* what,
                                       std::chrono::milliseconds limit = StepWait)
    {
        std::optional<AtSpiNode> found = reader.waitFor(root, match, limit);
        if (!found)
            ADD_FAILURE() << "no " << what << " in the accessibility tree:\n" << outline();
        return found;
    }
    std::optional<AtSpiNode> awaitNamed(const QString& role, const QString& name)
    {
        const std::string what = role.toStdString() + " \"" + name.toStdString() + '"';
        return awaitNode([&](const AtSpiNode& node) { return node.role == role && node.name == name; }, what.c_str());
    }

    // Presses the button of this name through its accessible action.
    bool press(const QString& name)
    {
        const std::optional<AtSpiNode> button = awaitNamed(u"push button"_s, name);
        return button && reader.act(button->object, u"Press"_s);
    }

    // Clicks the middle of the object on screen, as a reader's "click" command does for an object
    // that offers no action of its own (a row of a list).
    void click(const AtSpiNode& node)
    {
        const QPoint middle = reader.extents(node.object).center();
        QProcess::execute(u"xdotool"_s, {u"mousemove"_s, QString::number(middle.x()), QString::number(middle.y()),
                                         u"click"_s, u"1"_s});
    }

    // From the home page, the threads page; from an open thread, back to it.
    void showThreads()
    {
        if (reader.tree(root).find(u"push button"_s, u"Threads"_s))
            ASSERT_TRUE(press(u"Threads"_s));
        else
            ASSERT_TRUE(press(u"Back"_s));
        ASSERT_TRUE(awaitNamed(u"list"_s, u"Threads"_s));
    }

    void openThread(const QString& title)
    {
        const auto row = awaitNode(
            [&](const AtSpiNode& node) { return node.role == "list item"_L1 && node.name.startsWith(title + u','); },
            "thread row");
        ASSERT_TRUE(row);
        click(*row);
        // The open thread's header carries its title.
        ASSERT_TRUE(awaitNode([&](const AtSpiNode& node) { return node.name == title && node.role != "list item"_L1; },
                              "open thread's title"));
    }

    // Requests of this method and path the hub got.
    QList<HubRequest> requests(QByteArrayView method, QStringView path) const { return hub.requests(method, path); }
    static QJsonObject bodyOf(const HubRequest& request) { return QJsonDocument::fromJson(request.body).object(); }

    // Gives a late second request the time to arrive, and tells how many came by then.
    qsizetype countAfterAWhile(QByteArrayView method, QStringView path)
    {
        spinUntil([] { return false; }, SettleWait);
        return requests(method, path).size();
    }

    void photograph(const QString& name)
    {
        const QString problem = photographPanel(app.processId(), shots, name);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    }

    AtSpiClient reader;
    TestHub hub;
    std::unique_ptr<TalkPeer> talk;
    std::unique_ptr<ThreadsPeer> threads;
    QTemporaryDir home;
    QDir shots;
    const QString token = DesktopBootstrapFile::randomToken();
    QProcess app;
    QString log;
    bool launched = false;
    AtSpiObject root;
};

TEST_F(ThreadsEndToEnd, onX11FindsReadsAndAnswersThreadsThroughTheAccessibilityTree)
{
    // The home page's banner counts the approval that waits in "Fix the build".
    ASSERT_TRUE(awaitNamed(u"push button"_s, u"Review"_s));
    showThreads();
    for (const QString& title : {u"Fix the build"_s, u"Write the release notes"_s, u"Tour the markdown"_s}) {
        SCOPED_TRACE(title.toStdString());
        EXPECT_TRUE(awaitNode([&](const AtSpiNode& node) {
            return node.role == "list item"_L1 && node.name.startsWith(title + u',');
        }, "thread row"));
    }
    photograph(u"1-threads"_s);

    // The markdown thread: its heading, list items and code are read as text.
    openThread(u"Tour the markdown"_s);
    const auto markdown = awaitNode([](const AtSpiNode& node) { return node.name.startsWith("Every block\n"_L1); },
                                    "rendered markdown");
    ASSERT_TRUE(markdown);
    const QStringList lines = markdown->name.split(u'\n');
    for (const QString& line : {u"Every block"_s, u"Lists"_s, u"First item"_s, u"Second item"_s, u"1. Step one"_s,
                                u"cmake --build build"_s, u"The last paragraph."_s})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " in\n" << markdown->name.toStdString();
    EXPECT_TRUE(awaitNamed(u"push button"_s, u"Copy code"_s));
    EXPECT_TRUE(awaitNamed(u"push button"_s, u"diagram.png"_s)) << "the image attachment";
    photograph(u"2-markdown"_s);

    // A message typed into the composer and sent: exactly one tell, under a key of its own.
    const QString message = u"Please add a section on tables."_s;
    const auto composer = awaitNamed(u"text"_s, u"Reply to thread…"_s);
    ASSERT_TRUE(composer);
    ASSERT_TRUE(reader.setText(composer->object, message));
    EXPECT_EQ(reader.text(composer->object), message);
    const QList<QString> keysBefore = talk->receipts().keys();
    ASSERT_TRUE(press(u"Send"_s));
    ASSERT_TRUE(waitUntil([&] { return !requests("POST", u"/v1/tell").isEmpty(); }, StepWait)) << log.toStdString();
    EXPECT_EQ(countAfterAWhile("POST", u"/v1/tell"), 1);
    const HubRequest tell = requests("POST", u"/v1/tell").constFirst();
    const QString key = QString::fromLatin1(tell.header("idempotency-key").value_or(QByteArray()));
    EXPECT_FALSE(key.isEmpty());
    EXPECT_FALSE(keysBefore.contains(key)) << "a fresh delivery key";
    EXPECT_EQ(bodyOf(tell).value(u"text"_s).toString(), message);
    EXPECT_EQ(bodyOf(tell).value(u"origin"_s).toString(), u"studio"_s);
    EXPECT_EQ(bodyOf(tell).value(u"thread"_s).toString(), u"t3"_s);
    EXPECT_TRUE(awaitNode([&](const AtSpiNode& node) { return node.name.contains(message) && node.role != "text"_L1; },
                          "message sent"));
    photograph(u"3-sent"_s);

    // The approval: Deny goes at once, with no confirmation.
    showThreads();
    openThread(u"Fix the build"_s);
    ASSERT_TRUE(awaitNamed(u"push button"_s, u"Approve"_s));
    photograph(u"4-approval"_s);
    ASSERT_TRUE(press(u"Deny"_s));
    const QString answer = u"/v1/approvals/"_s + QLatin1StringView(ThreadsPeer::ApprovalId) + u"/answer"_s;
    ASSERT_TRUE(waitUntil([&] { return !requests("POST", answer).isEmpty(); }, StepWait)) << outline();
    EXPECT_EQ(countAfterAWhile("POST", answer), 1);
    EXPECT_EQ(bodyOf(requests("POST", answer).constFirst()), (QJsonObject{{u"decision"_s, u"deny"_s}}));
    photograph(u"5-denied"_s);
    // The hub announces the answer, and the home page's banner goes.
    ASSERT_TRUE(press(u"Back"_s));
    ASSERT_TRUE(awaitNamed(u"list"_s, u"Threads"_s));
    ASSERT_TRUE(press(u"Back"_s));
    ASSERT_TRUE(awaitNamed(u"push button"_s, u"Threads"_s));
    EXPECT_TRUE(waitUntil([&] { return !reader.tree(root).find(u"push button"_s, u"Review"_s); }, StepWait))
        << outline();

    // The question card: a choice is sent once, only after its confirmation.
    showThreads();
    openThread(u"Write the release notes"_s);
    ASSERT_TRUE(press(u"1.3.1"_s)) << outline();
    const QString cardAnswer = u"/v1/cards/"_s + QLatin1StringView(ThreadsPeer::CardId) + u"/answer"_s;
    EXPECT_EQ(countAfterAWhile("POST", cardAnswer), 0) << "nothing goes before the confirmation";
    ASSERT_TRUE(awaitNode(
        [](const AtSpiNode& node) {
            return node.name == "Question: Which version do the notes announce?\nAnswer: 1.3.1"_L1;
        },
        "confirmation of the choice"));
    photograph(u"6-choice"_s);
    ASSERT_TRUE(press(u"Confirm answer"_s));
    ASSERT_TRUE(waitUntil([&] { return !requests("POST", cardAnswer).isEmpty(); }, StepWait)) << outline();
    EXPECT_EQ(countAfterAWhile("POST", cardAnswer), 1);
    const QJsonObject chosen = bodyOf(requests("POST", cardAnswer).constFirst());
    EXPECT_EQ(chosen.value(u"index"_s).toInt(-1), 1);
    EXPECT_EQ(chosen.value(u"confirmed"_s), QJsonValue(true));
    EXPECT_FALSE(chosen.value(u"requestId"_s).toString().isEmpty());
    photograph(u"7-answered"_s);
}

// A second run, where every program that opens a link in a desktop session records that it was
// run: a link in a message opens nothing outside the application, and an approval goes only after
// its confirmation.
class ThreadsEndToEndWithoutABrowser : public ThreadsEndToEnd {
protected:
    void prepare(QProcessEnvironment& environment) override
    {
        ASSERT_TRUE(programs.isValid());
        opened = programs.filePath(u"opened"_s);
        const QString recorder = u"#!/bin/sh\necho \"$0 $*\" >> '"_s + opened + u"'\n"_s;
        for (const QString& name : {u"xdg-open"_s, u"x-www-browser"_s, u"sensible-browser"_s, u"www-browser"_s,
                                    u"gio"_s, u"gvfs-open"_s, u"kde-open"_s, u"kde-open5"_s, u"gnome-open"_s,
                                    u"firefox"_s, u"chromium"_s, u"browser"_s}) {
            QFile program(programs.filePath(name));
            ASSERT_TRUE(program.open(QIODevice::WriteOnly));
            program.write(recorder.toUtf8());
            program.close();
            program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        environment.insert(u"PATH"_s, programs.path() + u':' + environment.value(u"PATH"_s));
        environment.insert(u"BROWSER"_s, programs.filePath(u"browser"_s));
    }

    QTemporaryDir programs;
    QString opened;
};

TEST_F(ThreadsEndToEndWithoutABrowser, onX11ALinkOpensNothingOutsideAndAnApprovalWaitsForItsConfirmation)
{
    showThreads();
    openThread(u"Tour the markdown"_s);
    const auto markdown = awaitNode([](const AtSpiNode& node) { return node.name.startsWith("Every block\n"_L1); },
                                    "rendered markdown");
    ASSERT_TRUE(markdown);
    ASSERT_FALSE(markdown->children.isEmpty()) << outline();
    // Scrolled to the top, where the paragraph that holds the link is, as a reader moves there.
    const auto bar = awaitNode([](const AtSpiNode& node) { return node.role == "scroll bar"_L1; }, "history's scroll bar");
    ASSERT_TRUE(bar);
    ASSERT_TRUE(reader.setValue(bar->object, 0));
    ASSERT_TRUE(waitUntil([&] { return reader.value(bar->object) == 0; }));
    // The text clicked along its lines, once and twice, where a reader's click or a user's
    // would land on the link; only where it shows between the header and the composer.
    const auto back = awaitNamed(u"push button"_s, u"Back"_s);
    const auto composer = awaitNamed(u"text"_s, u"Reply to thread…"_s);
    ASSERT_TRUE(back && composer);
    const int top = reader.extents(back->object).bottom() + 12;
    const int bottom = reader.extents(composer->object).top() - 12;
    // The heading and the paragraph with the link are drawn above the first block of their own.
    const QRect whole = reader.extents(markdown->object);
    const QRect paragraph(whole.topLeft(), QPoint(whole.right(), reader.extents(markdown->children.at(0).object).top()));
    ASSERT_TRUE(paragraph.top() > top && paragraph.bottom() < bottom) << "the paragraph is not in sight: " << outline();
    QStringList clicks;
    for (int y = paragraph.top() + 6; y < paragraph.bottom(); y += 12) {
        for (int x = paragraph.left() + 10; x < paragraph.right(); x += 30)
            clicks << u"mousemove"_s << QString::number(x) << QString::number(y) << u"click"_s << u"--repeat"_s << u"2"_s << u"1"_s;
    }
    QProcess::execute(u"xdotool"_s, clicks);
    photograph(u"link-1-clicked"_s);
    spinUntil([] { return false; }, SettleWait);
    EXPECT_FALSE(QFile::exists(opened)) << "a program outside was asked to open the link";
    EXPECT_EQ(app.state(), QProcess::Running);

    // Approve asks first; only the confirmation sends, with the confirmed decision.
    showThreads();
    openThread(u"Fix the build"_s);
    ASSERT_TRUE(press(u"Approve"_s));
    const QString answer = u"/v1/approvals/"_s + QLatin1StringView(ThreadsPeer::ApprovalId) + u"/answer"_s;
    EXPECT_EQ(countAfterAWhile("POST", answer), 0) << "nothing goes before the confirmation";
    const auto sheet = awaitNode([](const AtSpiNode& node) { return node.name == "Approve Bash?"_L1 && !node.children.isEmpty(); },
                                 "approval's confirmation");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->find([](const AtSpiNode& node) { return node.name.contains("rm -rf build/cache"_L1); }))
        << "the confirmation shows the command";
    photograph(u"approve-1-confirmation"_s);
    const AtSpiNode* confirm = sheet->find(u"push button"_s, u"Approve"_s);
    ASSERT_NE(confirm, nullptr) << outline();
    ASSERT_TRUE(reader.act(confirm->object, u"Press"_s));
    ASSERT_TRUE(waitUntil([&] { return !requests("POST", answer).isEmpty(); }, StepWait)) << outline();
    EXPECT_EQ(countAfterAWhile("POST", answer), 1);
    EXPECT_EQ(bodyOf(requests("POST", answer).constFirst()),
              (QJsonObject{{u"decision"_s, u"approve"_s}, {u"confirmed"_s, true}}));
    photograph(u"approve-2-approved"_s);
}

}  // namespace
