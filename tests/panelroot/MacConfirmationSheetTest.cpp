/*
 * Drives a real confirmation sheet in an active window and checks what it shows, where the focus
 * is and what its two buttons do. Each case presents a request on a panel state, builds the sheet
 * from what the state then holds, and reads the result from the widgets, the state and two
 * counters. Time comes from the harness clock, so the delay before the confirm button accepts a
 * pointer is stepped by hand. Input is stamped by the case itself, because the state judges a
 * click by when it began.
 */
#include "panelroot/MacConfirmationSheet.h"

#include "design/MacButton.h"
#include "design/MacEnvironmentKeys.h"
#include "shell/PanelStateHarness.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Focus = MacPanelState::SheetFocus;
using Row = MacConfirmationSheet::TargetRow;

// Sets just the title and the two button texts, so each case adds only the part it is about.
MacPanelConfirmation request()
{
    MacPanelConfirmation confirmation;
    confirmation.title = u"Archive thread?"_s;
    confirmation.confirm = u"Archive"_s;
    confirmation.cancel = u"Cancel"_s;
    return confirmation;
}

// A panel state that shows `confirmation`, and its sheet in an active window of panel size.
struct ShownSheet : PanelStateHarness {
    // The callbacks are replaced with counters before the request is presented, so whatever a case
    // puts in them is lost. Presenting must come before the sheet is built, since the sheet is
    // made from `state.sheet()`, which is empty until then.
    explicit ShownSheet(MacPanelConfirmation confirmation = request())
    {
        confirmation.commit = [this] { ++commits; };
        confirmation.onCancel = [this] { ++cancels; };
        state.present(confirmation);
        window.resize(408, 560);
        sheet = new MacConfirmationSheet(*state.sheet(), state, clock, &window);
        sheet->setGeometry(0, 0, 408, 560);
        window.show();
        window.activateWindow();
        // Widgets report keyboard focus only in the active window, so the focus checks would fail
        // without this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QCoreApplication::processEvents();
    }

    QString shownText(const char* name) const
    {
        const auto* label = sheet->findChild<QLabel*>(QString::fromLatin1(name));
        // The marker tells a missing label apart from one that is there but empty.
        return label ? label->text() : u"<none>"_s;
    }
    double confirmOpacity() const
    {
        const auto* faded = qobject_cast<QGraphicsOpacityEffect*>(sheet->confirmButton()->graphicsEffect());
        // No effect on the button means it is drawn at full strength, so that counts as 1.
        return faded ? faded->opacity() : 1.0;
    }

    // The sheet is a child of this window and goes with it. As a member the window is destroyed
    // before the harness base, so the sheet never outlives the state and clock it refers to.
    QWidget window;
    MacConfirmationSheet* sheet = nullptr;
    int commits = 0;
    int cancels = 0;
};

TEST(MacConfirmationSheet, bareRequestShowsOnlyTheTitleAboveTheFooter)
{
    ShownSheet shown;
    EXPECT_EQ(shown.shownText("confirmation-title"), u"Archive thread?"_s);
    // Parts without content must not exist at all; an empty or hidden widget would fail here too.
    for (const char* absent : {"confirmation-message", "confirmation-target", "confirmation-payload",
                               "confirmation-expiry"})
        EXPECT_EQ(shown.sheet->findChild<QWidget*>(QString::fromLatin1(absent)), nullptr) << absent;
    EXPECT_EQ(shown.sheet->safeButton()->text(), u"Cancel"_s);
    EXPECT_EQ(shown.sheet->confirmButton()->text(), u"Archive"_s);
}

TEST(MacConfirmationSheet, hubTextIsCleanedEverywhereItIsShown)
{
    MacPanelConfirmation hubText = request();
    // Direction overrides and isolates, zero-width spaces and control characters are removed, a
    // tab becomes a space, and the newline in the message survives. Left in, U+202E would make the
    // text after it display in reverse, so the user would approve something other than what they
    // read.
    hubText.title = u"Approve \u202Erm -rf\u202C?"_s;
    hubText.message = u"line one\u200B\nline\ttwo"_s;
    hubText.payload = u"echo \u0007hi"_s;
    hubText.confirm = u"Approve\u2066"_s;
    ShownSheet shown(hubText);
    EXPECT_EQ(shown.shownText("confirmation-title"), u"Approve rm -rf?"_s);
    EXPECT_EQ(shown.shownText("confirmation-message"), u"line one\nline two"_s);
    const auto* payload = shown.sheet->findChild<QWidget*>(u"confirmation-payload"_s)->findChild<QLabel*>();
    EXPECT_EQ(payload->text(), u"echo hi"_s);
    EXPECT_EQ(shown.sheet->confirmButton()->text(), u"Approve"_s);
}

TEST(MacConfirmationSheet, targetLinesAreHeadingKeyRowsOrPlainRows)
{
    struct Case {
        const char* name;
        QString target;
        QList<Row> rows;
    };
    const Case cases[] = {
        {"headingKeysAndPlainLast", u"Fix the build\nMachine · studio\nProject · app\nlast words"_s,
         {Row::heading, Row::key, Row::key, Row::plain}},
        {"unknownLabelIsPlain", u"Title\nBranch · main"_s, {Row::heading, Row::plain}},
        {"allFiveLabels", u"Machine · a\nProject · b\nAgent · c\nModel · d\nThread · e"_s,
         {Row::key, Row::key, Row::key, Row::key, Row::key}},
        // The heading is the first line as received: a first line the sanitiser changes is plain.
        {"dirtyFirstLineIsPlain", u"Ti\u200Btle\nTitle"_s, {Row::plain, Row::plain}},
        {"repeatedFirstLineIsHeadingAgain", u"Same\nSame"_s, {Row::heading, Row::heading}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacConfirmationSheet::targetRows(c.target), c.rows);
    }
}

TEST(MacConfirmationSheet, focusStartsOnSafeAndFollowsTheSheetFocusBothWays)
{
    ShownSheet shown;
    // Focus may arrive only after some event processing, so it is waited for rather than read at
    // once.
    ASSERT_TRUE(waitUntil([&] { return shown.sheet->safeButton()->hasFocus(); }));
    EXPECT_TRUE(shown.sheet->showsFocusRing(Focus::safe));
    EXPECT_FALSE(shown.sheet->showsFocusRing(Focus::confirm));

    // Tab through the key monitor moves the keyboard.
    shown.state.toggleSheetFocus();
    EXPECT_TRUE(shown.sheet->confirmButton()->hasFocus());
    EXPECT_TRUE(shown.sheet->showsFocusRing(Focus::confirm));
    EXPECT_FALSE(shown.sheet->showsFocusRing(Focus::safe));

    // Moving the keyboard (an accessibility move, say) moves the sheet focus.
    shown.sheet->safeButton()->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(shown.state.sheetFocus(), Focus::safe);
    EXPECT_TRUE(shown.sheet->showsFocusRing(Focus::safe));
}

TEST(MacConfirmationSheet, aClickBeforeArmingIsRefusedAndTheButtonSaysSo)
{
    ShownSheet shown;
    EXPECT_DOUBLE_EQ(shown.confirmOpacity(), 0.55);
    // The click began before the sheet could be seen (it opened it).
    shown.input = MacPanelState::ConfirmationInput::pointer(shown.clock.uptime() - 0.1);
    QTest::mouseClick(shown.sheet->confirmButton(), Qt::LeftButton);
    // The click still moved the focus, and the sheet focus followed.
    EXPECT_TRUE(shown.sheet->confirmButton()->hasFocus());
    EXPECT_EQ(shown.state.sheetFocus(), Focus::confirm);
    EXPECT_TRUE(shown.sheet->showsFocusRing(Focus::confirm));
    EXPECT_EQ(shown.commits, 0);
    ASSERT_TRUE(shown.state.sheet().has_value());

    // The arming delay must already be sleeping on the clock before time is advanced, or the 500
    // ms would pass without waking it.
    ASSERT_TRUE(waitUntil([&] { return shown.clock.sleeping() > 0; }));
    runTask(shown.clock.advance(500ms));
    EXPECT_TRUE(shown.state.confirmPointerArmed());
    EXPECT_DOUBLE_EQ(shown.confirmOpacity(), 1.0);
    // A new click needs a new stamp. With the old one, from 0.1 s before the sheet was shown, it
    // would still count as the click that began too early.
    shown.input = MacPanelState::ConfirmationInput::pointer(shown.clock.uptime());
    QTest::mouseClick(shown.sheet->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(shown.commits, 1);
    EXPECT_FALSE(shown.state.sheet().has_value());
}

TEST(MacConfirmationSheet, cancelButtonCancels)
{
    ShownSheet shown;
    QTest::mouseClick(shown.sheet->safeButton(), Qt::LeftButton);
    EXPECT_EQ(shown.cancels, 1);
    EXPECT_EQ(shown.commits, 0);
    EXPECT_FALSE(shown.state.sheet().has_value());
}

TEST(MacConfirmationSheet, destructiveRequestPaintsTheConfirmButtonAsDanger)
{
    MacPanelConfirmation destructive = request();
    destructive.destructive = true;
    ShownSheet danger(destructive);
    // A second sheet without the flag gives the colour to compare with; the check after it ties
    // the first one to the danger colour as the button's own environment resolves it.
    ShownSheet plain;
    EXPECT_NE(danger.sheet->confirmButton()->face().label, plain.sheet->confirmButton()->face().label);
    EXPECT_EQ(danger.sheet->confirmButton()->face().label, danger.sheet->confirmButton()->environment().colour(MacPalette::danger));
}

TEST(MacConfirmationSheet, tallContentScrollsWhileTheFooterStays)
{
    MacPanelConfirmation tall = request();
    QStringList lines;
    for (int line = 0; line < 80; ++line)
        lines.append(u"payload line %1"_s.arg(line));
    tall.payload = lines.join(u'\n');
    ShownSheet shown(tall);
    // The content must be taller than the 560 of the sheet, otherwise the checks below would pass
    // without any scrolling.
    EXPECT_GT(shown.sheet->naturalHeight(408), 560);
    const auto* scroll = shown.sheet->findChild<QScrollArea*>();
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    const QRect footer = shown.sheet->confirmButton()->geometry();
    // The button's geometry is relative to its parent, so subtracting the top left leaves its own
    // bottom-left corner, which is then mapped into the sheet. The footer may lie deeper in the
    // widget tree without upsetting the sum.
    EXPECT_LE(shown.sheet->confirmButton()->mapTo(shown.sheet, footer.bottomLeft() - footer.topLeft()).y(), 560);
    EXPECT_TRUE(shown.sheet->confirmButton()->isVisible());
}

TEST(MacConfirmationSheet, expiryShowsTheLocalTime)
{
    MacPanelConfirmation expiring = request();
    expiring.expiresAt = QDateTime(QDate(2026, 5, 1), QTime(14, 5), Qt::LocalTime);
    ShownSheet shown(expiring);
    // The expected text is formatted with the same default locale, so the case holds on 12-hour
    // and 24-hour systems alike.
    EXPECT_EQ(shown.shownText("confirmation-expiry"),
              u"Expires at "_s + QLocale().toString(QTime(14, 5), QLocale::ShortFormat));
}

}  // namespace
