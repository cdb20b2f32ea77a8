/*
 * Tests the question card shown inside an open thread, from its answer rows and countdown to the
 * answer sent to the hub. askView() opens a thread whose listing has a pending question and builds
 * the view from that question, the thread model and the attention model. A press re-reads the
 * card, a confirmation goes up on panel.state, and committing it posts the answer, after which the
 * question leaves the thread. Failures are reported as the thread model's action notice.
 */
#include "attentionviews/MacInlineRichCardAskView.h"

#include "AttentionViewsFixture.h"
#include "attentionviews/detail/AnswerRow.h"
#include "attentionviews/detail/SymbolTag.h"
#include "hub/HubError.h"

#include <QAccessible>
#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace viewsjson;

namespace {

const QString Detail = u"/v1/cards/card_1"_s;
const QString Answer = u"/v1/cards/card_1/answer"_s;

// The card question of the open thread "z5:t1", re-readable and answerable on the test hub.
class MacInlineRichCardAskViewTest : public AttentionViewsFixture {
protected:
    // The thread is opened first because the view is built from its pending question. The hub's
    // replies are set here too, so a test that wants a different reply must set it after calling
    // askView().
    MacInlineRichCardAskView* askView(const QJsonArray& options = {u"Yes"_s, u"No"_s})
    {
        MacThreadModel& thread = openThread({}, {}, askingListing(options));
        EXPECT_TRUE(thread.pendingAsk());
        hub.on("GET", Detail).reply(HubReply::json(cardDetail(QString::fromLatin1(Thread))));
        hub.on("POST", Answer).reply(HubReply::json(cardAnswered(QString::fromLatin1(Thread))));
        return place(new MacInlineRichCardAskView(*thread.pendingAsk(), &thread, attention.get(), clock));
    }
    static AnswerRow* option(const MacInlineRichCardAskView* view, int index)
    {
        return view->findChild<AnswerRow*>(u"inline-ask-option-"_s + QString::number(index));
    }
    double deadline(const MacInlineRichCardAskView* view) const
    {
        // Divided as a double to keep the milliseconds: the deadline comes from the question
        // itself and need not fall on a whole second.
        return view->ask().expiresAt.toMSecsSinceEpoch() / 1000.0;
    }
    bool sheetShown() const { return waitUntil([this] { return panel.state.sheet().has_value(); }); }
};

}  // namespace

TEST_F(MacInlineRichCardAskViewTest, eachAnswerIsAButtonNamedByItsPosition)
{
    MacInlineRichCardAskView* view = askView({u"Ship"_s, u"Wait"_s, u"Cancel it"_s});
    EXPECT_EQ(view->objectName(), u"inline-rich-ask"_s);
    for (int index = 0; index < 3; ++index) {
        AnswerRow* row = option(view, index);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->text(), view->ask().options[index]);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->role(), QAccessible::Button);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name), view->ask().options[index]);
    }
    // Index 3 would be a fourth row, so null here shows that three options make exactly three
    // rows.
    EXPECT_FALSE(option(view, 3));
}

TEST_F(MacInlineRichCardAskViewTest, theCountdownTurnsNegativeAtFifteenSecondsAndTheCardGoesAtTheDeadline)
{
    MacInlineRichCardAskView* view = askView();
    auto* countdown = view->findChild<SymbolTag*>(u"inline-ask-countdown"_s);
    // Seconds are rounded up, so 0.2 left still reads "1s" and the card stays visible. The danger
    // colour starts at 15 inclusive: 16 is still quiet.
    const struct {
        const char* name;
        double before;
        QString text;
        MacPaletteColour colour;
    } cases[] = {
        {"sixteen", 16, u"16s"_s, MacPalette::inkTertiary},
        {"fifteen", 15, u"15s"_s, MacPalette::danger},
        {"aFifthOfASecond", 0.2, u"1s"_s, MacPalette::danger},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.setWallSeconds(deadline(view) - c.before);
        view->refreshCountdown();
        EXPECT_EQ(countdown->text(), c.text);
        EXPECT_EQ(countdown->inkColour(), c.colour.resolve(countdown));
        EXPECT_TRUE(view->isVisible());
    }
    // With nothing left the whole card hides, unlike the approval card, which keeps showing "0s"
    // with its buttons off.
    clock.setWallSeconds(deadline(view));
    view->refreshCountdown();
    EXPECT_FALSE(view->isVisible()) << "gone at the deadline";
}

TEST_F(MacInlineRichCardAskViewTest, anAnswerIsReReadConfirmedAndSentThenTheQuestionLeaves)
{
    MacInlineRichCardAskView* view = askView();
    // Planted to show that opening the sheet leaves an older notice alone and that a confirmed
    // answer removes it.
    threadModel->setActionNotice(u"older"_s);
    const qsizetype inboxBefore = inboxReads();
    option(view, 1)->click();
    EXPECT_TRUE(view->busy());
    ASSERT_TRUE(sheetShown());
    // The busy state covers the re-read and ends once the sheet is up, so a user who cancels can
    // choose again.
    EXPECT_FALSE(view->busy());
    EXPECT_TRUE(hub.requests("POST", Answer).isEmpty());
    const MacPanelConfirmation sheet = *panel.state.sheet();
    EXPECT_EQ(sheet.target, u"studio · z5:t1"_s);
    EXPECT_EQ(sheet.payload, u"Question: Deploy now?\nAnswer: No"_s);
    EXPECT_EQ(threadModel->actionNotice(), u"older"_s);

    confirmSheet();
    ASSERT_TRUE(waitUntil([&] { return hub.requests("POST", Answer).size() == 1 && inboxReads() > inboxBefore; }));
    EXPECT_EQ(QJsonDocument::fromJson(hub.requests("POST", Answer).first().body).object().value(u"index"_s).toInt(), 1);
    // Waited for separately, because a request reaching the hub does not mean that the model has
    // already dropped the question.
    ASSERT_TRUE(waitUntil([&] { return !threadModel->pendingAsk(); }));
    EXPECT_EQ(threadModel->actionNotice(), std::nullopt);
}

TEST_F(MacInlineRichCardAskViewTest, aQuestionThatCannotBeReReadLeavesANoticeAndNoSheet)
{
    MacInlineRichCardAskView* view = askView();
    // Replaces the reply set by askView(): the card now reads as answered, so there is nothing
    // left to confirm.
    hub.on("GET", Detail).reply(HubReply::json(cardDetail(QString::fromLatin1(Thread), u"answered"_s)));
    option(view, 0)->click();
    ASSERT_TRUE(waitUntil([&] { return threadModel->actionNotice().has_value(); }));
    EXPECT_EQ(threadModel->actionNotice(), u"This question is no longer available."_s);
    // The notice may appear before the view is released, so the end of the busy state gets its own
    // wait.
    ASSERT_TRUE(waitUntil([&] { return !view->busy(); }));
    EXPECT_FALSE(panel.state.sheet());
    EXPECT_TRUE(option(view, 0)->isEnabled());
}

TEST_F(MacInlineRichCardAskViewTest, twoQuickPressesReReadOnce)
{
    MacInlineRichCardAskView* view = askView();
    // Held so that the second click and the direct choose() both arrive while the first re-read is
    // unanswered; the payload below must still name the first choice, "Yes".
    hub.on("GET", Detail).reply(HubReply::json(cardDetail(QString::fromLatin1(Thread))).held());
    option(view, 0)->click();
    option(view, 1)->click();
    view->choose(1);
    ASSERT_TRUE(hub.waitForHeld(1));
    hub.releaseHeld();
    ASSERT_TRUE(sheetShown());
    EXPECT_EQ(hub.requests("GET", Detail).size(), 1);
    EXPECT_EQ(panel.state.sheet()->payload, u"Question: Deploy now?\nAnswer: Yes"_s);
}

TEST_F(MacInlineRichCardAskViewTest, anAnswerTheHubDidNotConfirmBecomesTheThreadsNotice)
{
    MacInlineRichCardAskView* view = askView();
    hub.on("POST", Answer).reply(HubReply::error(503, u"other"_s, u"Card store down"_s));
    // Baseline for proving that a failed answer triggers no inbox refresh.
    const qsizetype inboxBefore = inboxReads();
    option(view, 0)->click();
    ASSERT_TRUE(sheetShown());
    confirmSheet();
    ASSERT_TRUE(waitUntil([&] { return threadModel->actionNotice().has_value(); }));
    EXPECT_EQ(threadModel->actionNotice(), u"Couldn’t confirm this was sent. Check the agent before sending again."_s);
    // Gives a stray refresh or a repeated answer time to show up before the counts are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(inboxReads(), inboxBefore);
    EXPECT_EQ(hub.requests("POST", Answer).size(), 1);
}

TEST_F(MacInlineRichCardAskViewTest, anAnswerHeldUnderAnotherPairingNeverGoes)
{
    MacInlineRichCardAskView* view = askView();
    option(view, 0)->click();
    ASSERT_TRUE(sheetShown());
    // Copied so its commit can be run directly after the pairing is forgotten, leaving the refusal
    // to the models instead of the panel.
    const MacPanelConfirmation sheet = *panel.state.sheet();
    runTask(model->forgetPairing(hubPairing()));
    sheet.commit();
    ASSERT_TRUE(waitUntil([&] { return threadModel->actionNotice().has_value(); }));
    // The refusal reaches the thread's own notice, although the answer is held by the attention
    // model.
    EXPECT_EQ(threadModel->actionNotice(), HubError::unauthorized().localizedDescription());
    EXPECT_TRUE(hub.requests("POST", Answer).isEmpty());
    panel.state.cancelSheet();
}
