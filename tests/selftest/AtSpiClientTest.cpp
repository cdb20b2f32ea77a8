// The accessibility client against a small window of ordinary Qt widgets in a process of its own,
// on the headless desktop's X server: it finds the window's objects by role and name, reads and
// replaces text, and presses a button, as a screen reader does.
#include "support/AtSpiClient.h"
#include "support/WaitUntil.h"

#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Starts the sample program afresh for each test and hands over once its window is in the
// accessibility tree. When SetUp skips or fails, the test body does not run but TearDown still
// does.
class AtSpiClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb"_L1)
            GTEST_SKIP() << "needs a real X server: run through scripts/headless with CORVANE_TEST_QPA=xcb";
        ASSERT_TRUE(client.isConnected()) << client.problem().toStdString();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The sample must run on X11 too, whatever this variable says in the test's own
        // environment. The edits come before setProcessEnvironment, which takes a copy.
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        AtSpiClient::publishTree(environment);
        sample.setProcessEnvironment(environment);
        sample.start(QString::fromUtf8(CORVANE_ATSPI_SAMPLE), {});
        ASSERT_TRUE(sample.waitForStarted()) << sample.errorString().toStdString();
        // Looked up by process id, so another program on the same desktop cannot be mistaken for
        // the sample.
        application = client.waitForApplication(sample.processId(), 10s);
        ASSERT_FALSE(application.isNull()) << "the sample never published its tree";
        // The application can appear before its window does, hence a second wait, for the window's
        // name.
        const auto window = client.waitFor(
            application, [](const AtSpiNode& node) { return node.name == "Reader sample"_L1; }, 10s);
        ASSERT_TRUE(window.has_value()) << client.tree(application).outline().toStdString();
        root = *window;
    }

    void TearDown() override
    {
        // The sample may never have started. Waiting after the kill makes sure it is gone before
        // the QProcess is destroyed.
        if (sample.state() != QProcess::NotRunning) {
            sample.kill();
            sample.waitForFinished();
        }
    }

    AtSpiClient client;
    QProcess sample;
    AtSpiObject application;
    // The window's tree as it was when SetUp found it. Searches in it ask the sample nothing,
    // while client calls on a node's object reach the running program.
    AtSpiNode root;
};

TEST_F(AtSpiClientTest, onX11FindsObjectsByRoleAndNameAndLeavesHiddenOnesOut)
{
    struct Case {
        const char* name;
        QString role;
        QString accessibleName;
    };
    const Case cases[] = {
        {"label", u"label"_s, u"Hello, reader"_s},
        {"field", u"text"_s, u"Message"_s},
        {"button", u"push button"_s, u"Send"_s},
        {"readOnlyText", u"text"_s, u"Notes"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AtSpiNode* found = root.find(c.role, c.accessibleName);
        ASSERT_NE(found, nullptr) << root.outline().toStdString();
        EXPECT_TRUE(found->has(AtSpiState::showing));
        EXPECT_EQ(client.name(found->object), c.accessibleName);
        EXPECT_EQ(client.roleName(found->object), c.role);
        const QRect box = client.extents(found->object);
        EXPECT_FALSE(box.isEmpty());
        // Both boxes must share one coordinate system for this to hold, with the widget inside its
        // window.
        EXPECT_TRUE(client.extents(root.object).contains(box));
    }
    // The button that was never shown is in the whole tree only.
    EXPECT_EQ(root.find(u"push button"_s, u"Hidden"_s), nullptr);
    // Passing false keeps objects that are not showing, which root leaves out.
    const AtSpiNode whole = client.tree(root.object, false);
    const AtSpiNode* hidden = whole.find(u"push button"_s, u"Hidden"_s);
    ASSERT_NE(hidden, nullptr) << whole.outline().toStdString();
    EXPECT_FALSE(hidden->has(AtSpiState::showing));
}

TEST_F(AtSpiClientTest, onX11ReadsAndTypesTextPressesAButtonAndMovesASlider)
{
    // These point into root, which stays unchanged for the whole test.
    const AtSpiNode* notes = root.find(u"text"_s, u"Notes"_s);
    const AtSpiNode* field = root.find(u"text"_s, u"Message"_s);
    const AtSpiNode* send = root.find(u"push button"_s, u"Send"_s);
    ASSERT_TRUE(notes && field && send) << root.outline().toStdString();
    EXPECT_EQ(client.text(notes->object), u"First line\nSecond line"_s);

    ASSERT_TRUE(client.setText(field->object, u"Typed by a reader"_s));
    EXPECT_EQ(client.text(field->object), u"Typed by a reader"_s);
    EXPECT_TRUE(client.actions(send->object).contains(u"Press"_s)) << client.actions(send->object).join(u',').toStdString();
    // An unknown action has to be refused, not answered with some other one.
    EXPECT_FALSE(client.act(send->object, u"No such action"_s));
    ASSERT_TRUE(client.act(send->object, u"Press"_s));
    // Output can arrive in pieces, so it is gathered across polls until the whole line is there.
    // The line repeats the field's text, which shows that both the typing and the press reached
    // the widgets.
    QString said;
    EXPECT_TRUE(waitUntil([&] {
        said += QString::fromUtf8(sample.readAllStandardOutput());
        return said.contains(u"sent: Typed by a reader\n"_s);
    })) << said.toStdString();

    const AtSpiNode* volume = root.find(u"slider"_s, u"Volume"_s);
    ASSERT_NE(volume, nullptr) << root.outline().toStdString();
    EXPECT_EQ(client.value(volume->object), 3);
    ASSERT_TRUE(client.setValue(volume->object, 7));
    // The sample's own line proves that the slider moved in the program, beyond the value read
    // back below.
    EXPECT_TRUE(waitUntil([&] {
        said += QString::fromUtf8(sample.readAllStandardOutput());
        return said.contains(u"volume: 7\n"_s);
    })) << said.toStdString();
    EXPECT_EQ(client.value(volume->object), 7);
}

}  // namespace
