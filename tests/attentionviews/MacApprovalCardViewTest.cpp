/*
 * Exercises the approval card: what it shows, when it can be answered, and how an answer travels.
 * request() builds a pending request, card() places a view on the fixture's clock with the Answers
 * recorder as its action, and deny() and approve() look up that view's buttons. A denial goes
 * straight to the recorder, while an approval first puts a confirmation on panel.state and is
 * recorded once that is committed. Countdown tests set the clock and then refresh or show the card
 * again, so they don't wait in real time. Answers are coroutines, so tests wait or process events
 * before judging what was recorded.
 */
#include "attentionviews/MacApprovalCardView.h"

#include "AttentionViewsFixture.h"
#include "attentionviews/detail/BoundedTextBox.h"
#include "attentionviews/detail/Countdown.h"
#include "attentionviews/detail/SymbolTag.h"
#include "design/MacButton.h"
#include "design/MacTextLabel.h"
#include "platform/SignalWait.h"
#include "shell/MacInteractiveRegions.h"
#include "speaker/MacModelIcon.h"

#include <QAccessible>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 Expiry = 1'700'000'060;  // a minute after the fixture's manual clock

// Consent defaults to true because the approve button exists just in that case; with false or no
// value the card carries a notice instead and approve(view) finds nothing.
MacApprovalRequest request(std::optional<bool> desktopApprove = true)
{
    MacApprovalRequest made;
    made.id = u"0123456789abcdef0123456789abcdef"_s;
    made.agent = u"claude"_s;
    made.origin = u"studio"_s;
    made.session = u"s-1"_s;
    made.thread = u"t1"_s;
    made.project = u"corvane"_s;
    made.tool = u"Bash"_s;
    made.inputText = u"ls -la"_s;
    made.expiresAt = Expiry;
    made.state = u"pending"_s;
    made.desktopApprove = desktopApprove;
    return made;
}

// The host's answer action: records each answer and, while held, keeps it running.
struct Answers {
    // Appended before any suspension, so an answer that is still held already counts: size() tells
    // how many answers were started, not how many finished.
    QList<bool> given;
    // Read once as an answer starts, so it has to be set before the click or commit that triggers
    // the answer; setting it later holds nothing.
    bool holding = false;
    TaskNotifier release;

    MacApprovalCardView::AnswerAction action()
    {
        // The action keeps a pointer to this recorder, so the recorder must outlive each card that
        // may still call it.
        return [this](bool approve) { return answer(this, approve); };
    }
    // The coroutine is a static function taking the recorder as a parameter, because parameters
    // are copied into the coroutine frame. A coroutine lambda would reach its captures through the
    // lambda object, which may be gone when a held answer resumes.
    static QCoro::Task<> answer(Answers* answers, bool approve)
    {
        answers->given.append(approve);
        if (answers->holding)
            co_await SignalWait(&answers->release, &TaskNotifier::finished, CancelToken());
    }
    void finish()
    {
        // Cleared before the signal, so an answer started by whatever the release wakes runs
        // straight through instead of waiting for a second finish().
        holding = false;
        Q_EMIT release.finished();
    }
};

class MacApprovalCardViewTest : public AttentionViewsFixture {
protected:
    MacApprovalCardView* card(MacApprovalRequest approval = request(), std::optional<QString> machine = u"Studio"_s)
    {
        // The card gets the fixture's own clock, which is why a later clock.setWallSeconds()
        // changes what this card counts.
        return place(new MacApprovalCardView(std::move(approval), std::move(machine), answers.action(), clock));
    }
    // Object names end in the request id. findChild() gives null when there is no such child, and
    // the consent test relies on that to tell whether an approve button was built at all.
    static MacButton* deny(const MacApprovalCardView* view)
    {
        return view->findChild<MacButton*>(u"approval-deny-"_s + view->approval().id);
    }
    static MacButton* approve(const MacApprovalCardView* view)
    {
        return view->findChild<MacButton*>(u"approval-approve-"_s + view->approval().id);
    }
    static SymbolTag* countdown(const MacApprovalCardView* view)
    {
        return view->findChild<SymbolTag*>(u"approval-countdown"_s);
    }

    Answers answers;
};

}  // namespace

TEST(MacApprovalCardView, theSubtitleNamesProjectAndMachine)
{
    struct Case {
        const char* name;
        QString project;
        QString origin;
        std::optional<QString> machine;
        QString expected;
    };
    // The machine name wins unless it is missing or blank: " \t " falls back to the origin
    // "studio". Invisible characters are dropped here rather than spelled out, so "stu", U+202E,
    // "dio" reads "studio". The separator appears only between two non-empty parts, and 300
    // letters are cut to 256.
    const Case cases[] = {
        {"projectAndMachine", u"corvane"_s, u"studio"_s, u"Studio Mac"_s, u"corvane · Studio Mac"_s},
        {"noMachineNameTakesTheOrigin", u"corvane"_s, u"stu\u202Edio"_s, std::nullopt, u"corvane · studio"_s},
        {"blankMachineNameTakesTheOrigin", u"corvane"_s, u"studio"_s, u" \t "_s, u"corvane · studio"_s},
        {"lineBreakIsShownAsGiven", u"corvane"_s, u"studio"_s, u"a\nb"_s, u"corvane · a\nb"_s},
        {"projectAloneHasNoSeparator", u"corvane"_s, QString(), u"  "_s, u"corvane"_s},
        {"nothingAtAll", QString(), QString(), std::nullopt, QString()},
        {"cleanedProject", u"cor\u200Bvane"_s, u"studio"_s, std::nullopt, u"corvane · studio"_s},
        {"longProjectIsCut", QString(300, u'p'), QString(), std::nullopt, QString(256, u'p')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacApprovalRequest approval = request();
        approval.project = c.project;
        approval.origin = c.origin;
        EXPECT_EQ(MacApprovalCardView::subtitle(approval, c.machine), c.expected);
    }
}

// A command reaches the user exactly as it will run: an override inside "rm -rf" cannot turn it
// around on the card or in the sheet, and line breaks stay.
TEST_F(MacApprovalCardViewTest, theInputShowsEveryHiddenCharacterOnTheCardAndInTheSheet)
{
    MacApprovalRequest approval = request();
    // Contains an override and its closing mark, a zero-width space, a plain line feed and a
    // carriage return with line feed. The three invisible characters become written escapes, the
    // carriage return becomes a space and both line feeds stay, so the last part reads "done ",
    // then "exit" on its own line.
    approval.inputText = u"rm -rf \u202E/ fdp-\u200Bkeep\u202C\necho done\r\nexit"_s;
    MacApprovalCardView* view = card(approval);
    const QString shown = u"rm -rf \\u{202E}/ fdp-\\u{200B}keep\\u{202C}\necho done \nexit"_s;
    const auto* input = view->findChild<BoundedTextBox*>(u"approval-input"_s);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->toPlainText(), shown);
    // Two line feeds give three text blocks; a carriage return counted as a break of its own would
    // give a fourth.
    EXPECT_EQ(input->document()->blockCount(), 3) << "its line breaks stay";

    approve(view)->click();
    ASSERT_TRUE(panel.state.sheet());
    // The sheet must carry the same escaped text as the card, since the sheet is where the user
    // finally agrees to the command.
    EXPECT_EQ(panel.state.sheet()->payload, shown);
}

TEST_F(MacApprovalCardViewTest, denyAnswersAtOnceAndOnlyOnce)
{
    // Holding keeps the first denial running, so the repeats below meet a busy card rather than
    // one that has already finished.
    answers.holding = true;
    MacApprovalCardView* view = card();
    deny(view)->click();
    deny(view)->click();
    // Calling the method directly goes past the button, so the refusal has to come from deny()
    // itself and not just from a disabled control.
    view->deny();
    ASSERT_TRUE(waitUntil([&] { return answers.given.size() == 1; }));
    EXPECT_EQ(answers.given, QList<bool>{false});
    EXPECT_FALSE(panel.state.sheet()) << "no confirmation for a denial";
    EXPECT_TRUE(view->busy());
    EXPECT_FALSE(deny(view)->isEnabled());
    EXPECT_FALSE(approve(view)->isEnabled());

    view->requestApproval();
    EXPECT_FALSE(panel.state.sheet()) << "approve does nothing while a denial is sent";

    answers.finish();
    ASSERT_TRUE(waitUntil([&] { return !view->busy(); }));
    EXPECT_TRUE(deny(view)->isEnabled());
    // Checked again after the release: a repeat that had been queued instead of dropped would show
    // up as a second false.
    EXPECT_EQ(answers.given, QList<bool>{false});
}

TEST_F(MacApprovalCardViewTest, approveAnswersOnlyWhenTheSheetIsConfirmed)
{
    MacApprovalRequest approval = request();
    // Longer than the 256 characters that are kept, so both the tag on the card and the sheet's
    // title must show the shortened name.
    approval.tool = QString(300, u't');
    approval.origin = u"stu\u200Bdio"_s;
    approval.thread = u"thread-7"_s;
    MacApprovalCardView* view = card(approval, u"Studio Mac"_s);
    EXPECT_EQ(view->findChild<SymbolTag*>(u"approval-tool"_s)->text(), QString(256, u't'));

    approve(view)->click();
    ASSERT_TRUE(panel.state.sheet());
    // Copied out, because cancelling below takes the sheet away from the panel state.
    const MacPanelConfirmation sheet = *panel.state.sheet();
    EXPECT_EQ(sheet.title, u"Approve "_s + QString(256, u't') + u"?"_s);
    EXPECT_EQ(sheet.message, u"Review the tool input before allowing it to run."_s);
    // The card was given "Studio Mac", yet the sheet names the origin, with its zero-width space
    // removed.
    EXPECT_EQ(sheet.target, u"Machine · studio\nProject · corvane\nThread · thread-7"_s) << "the origin, not the name";
    EXPECT_EQ(sheet.confirm, u"Approve"_s);
    EXPECT_EQ(sheet.cancel, u"Cancel"_s);
    EXPECT_FALSE(sheet.destructive);
    EXPECT_EQ(sheet.expiresAt, QDateTime::fromSecsSinceEpoch(Expiry, Qt::UTC));
    EXPECT_FALSE(view->busy()) << "not busy while the sheet is shown";
    // Gives an answer that was wrongly started or queued a chance to run, so that the empty list
    // means something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.given.isEmpty());

    panel.state.cancelSheet();
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.given.isEmpty()) << "cancelling sends nothing";

    // Turned on only for the second round, so the busy state after confirming lasts long enough to
    // be checked.
    answers.holding = true;
    approve(view)->click();
    confirmSheet();
    EXPECT_TRUE(view->busy());
    EXPECT_FALSE(deny(view)->isEnabled());
    EXPECT_FALSE(approve(view)->isEnabled()) << "both off until the answer returns";
    ASSERT_TRUE(waitUntil([&] { return answers.given.size() == 1; }));
    EXPECT_EQ(answers.given, QList<bool>{true});
    answers.finish();
    ASSERT_TRUE(waitUntil([&] { return !view->busy(); }));
    EXPECT_TRUE(approve(view)->isEnabled());
}

TEST_F(MacApprovalCardViewTest, aSheetConfirmedTooLateSendsNothing)
{
    MacApprovalCardView* view = card();
    approve(view)->click();
    ASSERT_TRUE(panel.state.sheet());
    // Commits at exactly the expiry second, which already counts as too late. The time is passed
    // in, so the fixture's clock need not move.
    panel.state.commit(panel.state.sheet()->id, QDateTime::fromSecsSinceEpoch(Expiry, Qt::UTC));
    EXPECT_EQ(panel.state.inlineNotice(), u"This confirmation is no longer available."_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.given.isEmpty());
    EXPECT_FALSE(view->busy());
}

TEST_F(MacApprovalCardViewTest, theCountdownTurnsNegativeAtEightSecondsAndEndsAnswerableAtZero)
{
    MacApprovalCardView* view = card();
    const MacDrawingAppearance appearance = MacDrawingAppearance::of(view);
    // Remaining time is rounded up and stops at zero: 8.5 seconds left counts as 9 and keeps the
    // quiet colour, 8 turns to the danger colour, and 0.2 still counts as 1 with both buttons on.
    // At 0 the buttons go off, and 100 seconds past the deadline still shows 0 rather than a
    // negative number.
    const struct {
        const char* name;
        double now;
        qint64 remaining;
        QColor colour;
    } cases[] = {
        {"aMinuteLeft", Expiry - 60, 60, MacPalette::inkTertiary.resolve(appearance)},
        {"nineSeconds", Expiry - 9, 9, MacPalette::inkTertiary.resolve(appearance)},
        {"eightAndAHalfRoundUp", Expiry - 8.5, 9, MacPalette::inkTertiary.resolve(appearance)},
        {"eightSeconds", Expiry - 8, 8, MacPalette::danger.resolve(appearance)},
        {"aFractionLeft", Expiry - 0.2, 1, MacPalette::danger.resolve(appearance)},
        {"atTheDeadline", Expiry, 0, MacPalette::danger.resolve(appearance)},
        {"longPast", Expiry + 100, 0, MacPalette::danger.resolve(appearance)},
    };
    // One card goes through all rows in time order. The last row leaves it expired, and the clicks
    // after the loop depend on that.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.setWallSeconds(c.now);
        view->refreshCountdown();
        EXPECT_EQ(view->remaining(), c.remaining);
        EXPECT_EQ(countdown(view)->text(), QString::number(c.remaining) + u"s"_s);
        EXPECT_EQ(countdown(view)->inkColour(), c.colour);
        EXPECT_EQ(deny(view)->isEnabled(), c.remaining > 0);
        EXPECT_EQ(approve(view)->isEnabled(), c.remaining > 0);
    }
    deny(view)->click();
    approve(view)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.given.isEmpty()) << "an expired card answers nothing";
    EXPECT_FALSE(panel.state.sheet());
}

TEST_F(MacApprovalCardViewTest, theCountdownTicksOnlyWhileShown)
{
    MacApprovalCardView* view = card();
    auto* ticker = view->findChild<SecondTicker*>();
    ASSERT_TRUE(ticker);
    EXPECT_TRUE(ticker->isTicking());
    // The test makes no refreshCountdown() call after this, so the 3 expected below has to come
    // from the card being shown again.
    clock.setWallSeconds(Expiry - 3);
    host.hide();
    EXPECT_FALSE(ticker->isTicking());
    host.show();
    EXPECT_TRUE(ticker->isTicking());
    EXPECT_EQ(view->remaining(), 3) << "counted again as it is shown";
}

TEST_F(MacApprovalCardViewTest, approvalOnTheDesktopNeedsTheHubsConsent)
{
    // Consent has three states, and a missing value must be treated like a refusal: no approve
    // button, and the iPhone notice in its place.
    for (const std::optional<bool> allowed : {std::optional<bool>(), std::optional(false), std::optional(true)}) {
        SCOPED_TRACE(allowed ? int(*allowed) : -1);
        MacApprovalCardView* view = card(request(allowed));
        auto* notice = view->findChild<SymbolTag*>(u"approval-iphone"_s);
        EXPECT_EQ(approve(view) != nullptr, allowed == true);
        EXPECT_EQ(notice != nullptr, allowed != true);
        if (notice) {
            EXPECT_EQ(notice->text(), u"Approve on iPhone"_s);
            EXPECT_EQ(notice->toolTip(),
                      u"Hub policy requires your paired iPhone's biometric key to approve this tool."_s);
        }
        // Removes this round's card before the next one is placed.
        delete view;
    }
}

TEST_F(MacApprovalCardViewTest, theBrandIconFollowsTheAgent)
{
    // A blank or empty agent gets no icon, while an unknown but non-blank name such as "mystery"
    // still gets one.
    for (const auto& [agent, shown] : {std::pair(u"claude"_s, true), std::pair(u"  \t"_s, false),
                                       std::pair(QString(), false), std::pair(u"mystery"_s, true)}) {
        SCOPED_TRACE(qPrintable(agent));
        MacApprovalRequest approval = request();
        approval.agent = agent;
        MacApprovalCardView* view = card(approval);
        EXPECT_EQ(view->findChild<MacModelIcon*>(u"approval-brand"_s) != nullptr, shown);
        delete view;
    }
}

TEST_F(MacApprovalCardViewTest, aLongInputScrollsInsideItsBox)
{
    MacApprovalRequest approval = request();
    approval.inputText = u"one\ntwo\nthree"_s;
    MacApprovalCardView* shortOne = card(approval);
    auto* shortBox = shortOne->findChild<BoundedTextBox*>(u"approval-input"_s);
    EXPECT_FALSE(shortBox->scrolls());
    EXPECT_LT(shortBox->height(), 88);

    // Forty lines far exceed the box's limit, so its height must stop at 88 and the rest scroll;
    // the three-line input above stays below that height and needs no scrolling.
    approval.inputText = QStringList(40, u"echo step"_s).join(u'\n');
    MacApprovalCardView* tall = card(approval);
    auto* tallBox = tall->findChild<BoundedTextBox*>(u"approval-input"_s);
    // Lets pending layout work run before the height and scroll state are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(tallBox->scrolls());
    EXPECT_EQ(tallBox->height(), 88);
}

TEST_F(MacApprovalCardViewTest, everyControlIsNamedForScreenReaders)
{
    MacApprovalCardView* view = card();
    EXPECT_EQ(view->objectName(), u"approval-card-"_s + request().id);
    for (QWidget* control : {static_cast<QWidget*>(deny(view)), static_cast<QWidget*>(approve(view))}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_TRUE(accessible);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(deny(view))->text(QAccessible::Name), u"Deny"_s);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(approve(view))->text(QAccessible::Name), u"Approve"_s);
    // The card itself is announced as a group, so its buttons are heard as belonging together.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view)->role(), QAccessible::Grouping);
    EXPECT_TRUE(MacInteractiveRegions::isInteractive(view));
}

TEST_F(MacApprovalCardViewTest, theOutlineWidensAtIncreasedContrast)
{
    MacApprovalCardView* view = card();
    // The flag is the increased contrast setting: without it the outline must stay out of the
    // second pixel column, with it the outline must reach that column.
    EXPECT_FALSE(outlineReachesSecondColumn(view, false));
    EXPECT_TRUE(outlineReachesSecondColumn(view, true));
}
