/*
 * Tests the stack of prompts a thread shows: pending approvals, then workspace questions, then the
 * card question. Apart from the plain filter test, the tests load a thread from a scripted hub
 * through openThread, build the view on that model, and then drive it with clicks, another load or
 * the manual clock. Hub replies have to be registered before the click or load that asks for them.
 * Clicks finish asynchronously, so their results are awaited with waitUntil before they are
 * checked.
 */
#include "attentionviews/MacThreadPromptsView.h"

#include "AttentionViewsFixture.h"
#include "attentionviews/MacApprovalCardView.h"
#include "attentionviews/MacInlineRichCardAskView.h"
#include "attentionviews/MacZ5QuestionCard.h"
#include "attentionviews/detail/AnswerRow.h"
#include "design/MacButton.h"
#include "design/MacTextLabel.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace viewsjson;

namespace {

constexpr qint64 Now = 1'700'000'000;  // the fixture's manual clock
const QString Approval1 = u"0123456789abcdef0123456789abcdef"_s;
const QString Approval2 = u"fedcba9876543210fedcba9876543210"_s;

// The defaults describe an approval the view shows: pending, with 60 seconds left. A test passes
// Now as the expiry, or another state, to get one that has to be left out.
QJsonObject threadApproval(const QString& id, qint64 expiresAt = Now + 60, const QString& state = u"pending"_s)
{
    QJsonObject made = attentionjson::approval(id, QStringLiteral("z5:t1"), expiresAt);
    made.insert(u"state"_s, state);
    made.insert(u"desktop_approve"_s, true);
    return made;
}

// One question with two options and no custom answer field keeps these cards small and alike, so
// the height tests vary just the number of cards.
QJsonObject shortRequest(const QString& id)
{
    return z5Request(id, {z5Question(u"q"_s, u"Go?"_s, {u"Yes"_s, u"No"_s}, {{u"allowCustomAnswer"_s, false}})});
}

class MacThreadPromptsViewTest : public AttentionViewsFixture {
protected:
    // std::nullopt means no bound at all, while leaving the argument out gives 220.
    MacThreadPromptsView* prompts(std::optional<qreal> maxHeight = 220.0)
    {
        return place(new MacThreadPromptsView(threadModel.get(), attention.get(), maxHeight, clock));
    }
    // Keeps the first two dash-separated parts of the object name, so "approval-card-0123…"
    // becomes "approval-card" and the order can be compared without ids.
    static QStringList kinds(const MacThreadPromptsView* view)
    {
        QStringList shown;
        for (const QWidget* prompt : view->prompts())
            shown.append(prompt->objectName().section(u'-', 0, 1));
        return shown;
    }
};

}  // namespace

// The static filter runs alone here, without a model or a hub. Each copy of the pending approval
// differs in its id and one other field, so a failure points at one rule. An expiry equal to Now
// is already over, since b goes while a, one second later, stays. The state is compared with case,
// since "Pending" goes.
TEST(MacThreadPromptsView, onlyPendingApprovalsExpiringAfterNowAreShown)
{
    MacApprovalRequest pending;
    pending.id = u"a"_s;
    pending.state = u"pending"_s;
    pending.expiresAt = Now + 1;
    MacApprovalRequest atNow = pending;
    atNow.id = u"b"_s;
    atNow.expiresAt = Now;
    MacApprovalRequest approved = pending;
    approved.id = u"c"_s;
    approved.state = u"approved"_s;
    MacApprovalRequest capitalised = pending;
    capitalised.id = u"d"_s;
    capitalised.state = u"Pending"_s;
    const QList<MacApprovalRequest> shown =
        MacThreadPromptsView::visibleApprovals({pending, atNow, approved, capitalised}, Now);
    // Has to be an ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().id, u"a"_s);
}

TEST_F(MacThreadPromptsViewTest, approvalsComeFirstThenWorkspaceQuestionsThenTheCardQuestion)
{
    // Of the three approvals one remains: the second expires exactly at Now, and the third is
    // denied although it has 9 seconds left. With two requests and one card question that makes
    // four prompts.
    openThread({threadApproval(Approval1), threadApproval(Approval2, Now), threadApproval(u"e"_s.repeated(32), Now + 9, u"denied"_s)},
               {shortRequest(u"r1"_s), shortRequest(u"r2"_s)}, askingListing());
    MacThreadPromptsView* view = prompts(std::nullopt);
    EXPECT_EQ(kinds(view), (QStringList{u"approval-card"_s, u"z5-question"_s, u"z5-question"_s, u"inline-rich"_s}));
    EXPECT_EQ(view->prompts().first()->objectName(), u"approval-card-"_s + Approval1);
    // Top to bottom on screen too.
    int lastTop = -1;
    // The tops are mapped into the view's coordinates, as a widget's own position is relative to
    // its parent. Starting lastTop at -1 lets the first prompt sit at 0.
    for (const QWidget* prompt : view->prompts()) {
        const int top = prompt->mapTo(view, QPoint()).y();
        EXPECT_GT(top, lastTop);
        lastTop = top;
    }
}

TEST_F(MacThreadPromptsViewTest, nothingPendingTakesNoSpace)
{
    // The thread does hold an approval, but an expired one, so the view has to hide because of
    // what it shows and not because the model is empty.
    openThread({threadApproval(Approval1, Now)}, {});
    MacThreadPromptsView* view = prompts();
    EXPECT_TRUE(view->prompts().isEmpty());
    EXPECT_FALSE(view->isVisible());
}

TEST_F(MacThreadPromptsViewTest, aShortStackShowsWholeAndATallOneScrollsInsideTheBound)
{
    openThread({threadApproval(Approval1)}, {});
    MacThreadPromptsView* view = prompts(220.0);
    // Lets the layout settle, since the height is read right after.
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->scrolls());
    EXPECT_LT(view->height(), 220);
    EXPECT_GT(view->height(), 0);

    QJsonArray many;
    for (const QString& id : {u"r1"_s, u"r2"_s, u"r3"_s})
        many.append(shortRequest(id));
    // The view is not built again: it has to follow the model's second load. The approval stays
    // and three requests join it, which gives the four prompts expected below.
    hub.on("GET", u"/v1/z5/questions"_s).reply(HubReply::json(QJsonObject{{u"requests"_s, many}}));
    threadModel->makeReadDue();
    runTask(threadModel->load());
    ASSERT_EQ(view->prompts().size(), 4);
    ASSERT_TRUE(waitUntil([&] { return view->scrolls(); })) << "once the new prompts are laid out";
    EXPECT_EQ(view->height(), 220);
}

TEST_F(MacThreadPromptsViewTest, withoutABoundTheStackNeverScrolls)
{
    QJsonArray many;
    for (const QString& id : {u"r1"_s, u"r2"_s, u"r3"_s, u"r4"_s})
        many.append(shortRequest(id));
    openThread({threadApproval(Approval1)}, many);
    // Zero and negative bounds count as no bound, just like an absent one. The height above 220
    // shows that this stack is taller than the default bound, so the missing scrolling means
    // something.
    for (const std::optional<qreal> bound : {std::optional<qreal>(0), std::optional<qreal>(-5), std::optional<qreal>()}) {
        MacThreadPromptsView* view = prompts(bound);
        QCoreApplication::processEvents();
        EXPECT_FALSE(view->scrolls());
        EXPECT_GT(view->height(), 220);
        delete view;
    }
}

TEST_F(MacThreadPromptsViewTest, anApprovalAnsweredHereLeavesAndTheAttentionModelReadsAgain)
{
    openThread({threadApproval(Approval1)}, {});
    MacThreadPromptsView* view = prompts();
    const QString path = u"/v1/approvals/"_s + Approval1 + u"/answer"_s;
    hub.on("POST", path).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    const qsizetype inboxBefore = inboxReads();
    // The notice is set beforehand so that a successful answer that cleared or replaced it would
    // be noticed.
    threadModel->setActionNotice(u"Renamed."_s);
    view->findChild<MacButton*>(u"approval-deny-"_s + Approval1)->click();
    // Both conditions are awaited together, so the test does not depend on whether the prompt
    // leaves or the inbox is read first.
    ASSERT_TRUE(waitUntil([&] { return view->prompts().isEmpty() && inboxReads() > inboxBefore; }));
    EXPECT_EQ(hub.requests("POST", path).size(), 1);
    EXPECT_EQ(threadModel->actionNotice(), u"Renamed."_s) << "only a failure writes the thread's notice";
    EXPECT_FALSE(view->isVisible());
}

TEST_F(MacThreadPromptsViewTest, aFailedApprovalAnswerBecomesTheThreadsNotice)
{
    openThread({threadApproval(Approval1)}, {});
    MacThreadPromptsView* view = prompts();
    // Dropping just the escape characters would leave "[31mRunner[0m gone", so this message tells
    // whole-sequence removal from a partial one.
    hub.on("POST", u"/v1/approvals/"_s + Approval1 + u"/answer"_s)
        .reply(HubReply::error(500, u"boom"_s, u"\u001B[31mRunner\u001B[0m gone"_s));
    const qsizetype inboxBefore = inboxReads();
    view->findChild<MacButton*>(u"approval-deny-"_s + Approval1)->click();
    ASSERT_TRUE(waitUntil([&] { return threadModel->actionNotice().has_value(); }));
    // The colour sequences go whole, leaving no remains of them in the text.
    EXPECT_EQ(threadModel->actionNotice(), u"Hub error 500: Runner gone"_s);
    EXPECT_EQ(view->prompts().size(), 1) << "the approval stays";
    EXPECT_EQ(inboxReads(), inboxBefore);
}

TEST_F(MacThreadPromptsViewTest, withoutAnAttentionModelTheAnswerStillGoes)
{
    openThread({threadApproval(Approval1)}, {});
    const QString path = u"/v1/approvals/"_s + Approval1 + u"/answer"_s;
    hub.on("POST", path).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    // Built directly because prompts() passes the attention model, and this test needs null in its
    // place.
    MacThreadPromptsView* view = place(new MacThreadPromptsView(threadModel.get(), nullptr, 220.0, clock));
    view->findChild<MacButton*>(u"approval-deny-"_s + Approval1)->click();
    ASSERT_TRUE(waitUntil([&] { return view->prompts().isEmpty(); }));
    EXPECT_EQ(hub.requests("POST", path).size(), 1);
}

TEST_F(MacThreadPromptsViewTest, anExpiredCardQuestionIsNotShown)
{
    openThread({}, {}, askingListing());
    // Makes sure there is a question to hide, so the empty stack below comes from its expiry.
    ASSERT_TRUE(threadModel->pendingAsk());
    // Sets the clock to the very moment of expiry, which already counts as expired, as it does for
    // approvals. Dividing by 1000.0 keeps the milliseconds as a fraction of a second.
    clock.setWallSeconds(threadModel->pendingAsk()->expiresAt.toMSecsSinceEpoch() / 1000.0);
    MacThreadPromptsView* view = prompts();
    EXPECT_TRUE(view->prompts().isEmpty());
    EXPECT_FALSE(view->isVisible());
}

TEST_F(MacThreadPromptsViewTest, aCardQuestionThatRunsOutWhileShownTakesTheStackWithIt)
{
    openThread({}, {}, askingListing());
    MacThreadPromptsView* view = prompts();
    ASSERT_TRUE(view->isVisible());
    auto* ask = view->findChild<MacInlineRichCardAskView*>();
    clock.setWallSeconds(ask->ask().expiresAt.toMSecsSinceEpoch() / 1000.0 + 1);
    // Refreshing by hand makes the card see the moved clock without the test waiting for a real
    // timer.
    ask->refreshCountdown();
    ASSERT_TRUE(waitUntil([&] { return !view->isVisible(); }));
    EXPECT_TRUE(view->prompts().isEmpty()) << "the expired question is dropped";
}


// The hub serves a shown request again as a new revision with a new text: the card above the
// composer keeps its place and state, shows the new text and answers the new revision.
TEST_F(MacThreadPromptsViewTest, aKeptWorkspaceCardTakesTheNewRevisionOfItsRequest)
{
    openThread({}, {shortRequest(u"r1"_s)});
    MacThreadPromptsView* view = prompts();
    auto* card = view->findChild<MacZ5QuestionCard*>();
    ASSERT_TRUE(card);
    // The request id and the question id stay the same while the text and the revision change, so
    // the card can be matched to its old request.
    QJsonObject revised = z5Request(
        u"r1"_s, {z5Question(u"q"_s, u"Go today?"_s, {u"Yes"_s, u"No"_s}, {{u"allowCustomAnswer"_s, false}})});
    revised.insert(u"revision"_s, u"rev-2"_s);
    hub.on("GET", u"/v1/z5/questions"_s).reply(HubReply::json(QJsonObject{{u"requests"_s, QJsonArray{revised}}}));
    threadModel->makeReadDue();
    runTask(threadModel->load());
    ASSERT_EQ(threadModel->z5Questions().first().revision, u"rev-2"_s);
    // Comparing the whole list with the old pointer proves two things: the card was kept, and no
    // second one was added beside it.
    EXPECT_EQ(view->findChildren<MacZ5QuestionCard*>(), QList<MacZ5QuestionCard*>{card});
    QStringList texts;
    for (const MacTextLabel* label : card->findChildren<MacTextLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(u"Go today?"_s));
    EXPECT_FALSE(texts.contains(u"Go?"_s));

    const QString action = u"/v1/z5/action"_s;
    hub.on("POST", action).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    card->findChildren<AnswerRow*>().first()->click();
    card->submit();
    ASSERT_TRUE(waitUntil([&] { return hub.requests("POST", action).size() == 1; }));
    const QJsonObject body = QJsonDocument::fromJson(hub.requests("POST", action).first().body).object();
    EXPECT_EQ(body.value(u"revision"_s).toString(), u"rev-2"_s);
}
