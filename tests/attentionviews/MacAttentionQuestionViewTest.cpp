/*
 * Follows an answer to a card question from the press on an option to the request at the hub. A
 * press re-reads the card with a GET, a card that is still open for the same thread puts a
 * confirmation on panel.state, and committing that sends the POST and refreshes the inbox.
 * Failures end up in the attention model's action notice, which is also where tests plant older
 * notices to see when they are cleared. The test hub counts requests, so a test can prove that
 * something was sent once or not at all. The last test checks the option button's colours without
 * a view.
 */
#include "attentionviews/MacAttentionQuestionView.h"

#include "AttentionViewsFixture.h"
#include "attentionviews/MacAttentionOptionButton.h"
#include "hub/HubError.h"

#include <QAccessible>
#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace attentionjson;

namespace {

// Both paths contain the id that question() gives its ask, "card_1"; changing one without the
// others would leave the view asking for a route with no reply set.
const QString Detail = u"/v1/cards/card_1"_s;
const QString Answer = u"/v1/cards/card_1/answer"_s;

// The question of thread "t1" of machine "studio" on the needs page, its card re-readable and
// answerable on the test hub.
class MacAttentionQuestionViewTest : public AttentionViewsFixture {
protected:
    // Sets replies for the good path. A test that needs another outcome sets a new reply for the
    // same route afterwards, and that one takes effect.
    MacAttentionQuestionViewTest()
    {
        startAttention();
        hub.on("GET", Detail).reply(HubReply::json(viewsjson::cardDetail(u"t1"_s)));
        hub.on("POST", Answer).reply(HubReply::json(viewsjson::cardAnswered(u"t1"_s)));
    }

    MacAttentionQuestionView* question(const QString& threadID = u"t1"_s)
    {
        // The expiry is an hour ahead of the real time, not of the fixture's clock, so the
        // question stays open throughout a test.
        const MacAttentionAsk ask{u"card_1"_s, u"Deploy now?"_s, {u"Yes"_s, u"No"_s},
                                  QDateTime::currentDateTimeUtc().addSecs(3600)};
        return place(new MacAttentionQuestionView(attention.get(), InboxThread::decode(thread(threadID)), ask));
    }
    qsizetype rereads() const { return hub.requests("GET", Detail).size(); }
    qsizetype answers() const { return hub.requests("POST", Answer).size(); }
    // The sheet depends on the hub's reply to the re-read, so it cannot be there right after a
    // press and has to be waited for.
    bool sheetShown() const { return waitUntil([this] { return panel.state.sheet().has_value(); }); }
};

}  // namespace

TEST_F(MacAttentionQuestionViewTest, aChoiceIsReReadHeldConfirmedThenSent)
{
    MacAttentionQuestionView* view = question();
    attention->setActionNotice(u"an older failure"_s);
    const qsizetype inboxBefore = inboxReads();
    // Option 1 is "No"; the same choice must come back as "Answer: No" in the sheet and as index 1
    // in the request body.
    view->options()[1]->click();
    // Busy from the press itself, before the hub has replied; this is what shuts out a second
    // press.
    EXPECT_TRUE(view->busy());
    EXPECT_FALSE(view->options()[0]->isEnabled());
    ASSERT_TRUE(sheetShown());
    EXPECT_EQ(rereads(), 1);
    EXPECT_EQ(answers(), 0) << "a press answers nothing yet";
    EXPECT_FALSE(view->busy());
    EXPECT_TRUE(view->options()[0]->isEnabled()) << "the options work again while the sheet is up";

    const MacPanelConfirmation sheet = *panel.state.sheet();
    EXPECT_EQ(sheet.title, u"Confirm answer"_s);
    EXPECT_EQ(sheet.target, u"studio · t1"_s);
    EXPECT_EQ(sheet.payload, u"Question: Deploy now?\nAnswer: No"_s);
    EXPECT_TRUE(sheet.expiresAt.has_value());
    EXPECT_EQ(attention->actionNotice(), u"an older failure"_s) << "showing the sheet clears nothing";

    confirmSheet();
    // Waits for the refresh as well as the answer, since the inbox is read again after the answer
    // went through.
    ASSERT_TRUE(waitUntil([&] { return answers() == 1 && inboxReads() > inboxBefore; }));
    const QJsonObject body = QJsonDocument::fromJson(hub.requests("POST", Answer).first().body).object();
    EXPECT_EQ(body.value(u"index"_s).toInt(), 1);
    EXPECT_EQ(body.value(u"confirmed"_s).toBool(), true);
    EXPECT_EQ(attention->actionNotice(), std::nullopt) << "confirming clears the old notice";
}

TEST_F(MacAttentionQuestionViewTest, aQuestionGoneMeanwhileOpensNoSheet)
{
    MacAttentionQuestionView* view = question();
    // Three ways for a question to be gone: the card is already answered, it now belongs to thread
    // "t2" instead of "t1", or the re-read fails. All three must give the same notice.
    const struct {
        const char* name;
        HubReply reply;
    } gone[] = {
        {"answeredElsewhere", HubReply::json(viewsjson::cardDetail(u"t1"_s, u"answered"_s))},
        {"otherThread", HubReply::json(viewsjson::cardDetail(u"t2"_s))},
        {"unreadable", HubReply::error(500, u"boom"_s, u"broke"_s)},
    };
    for (const auto& c : gone) {
        SCOPED_TRACE(c.name);
        // Cleared first, otherwise the notice from the previous row would satisfy the wait below
        // at once.
        attention->setActionNotice(std::nullopt);
        hub.on("GET", Detail).reply(c.reply);
        view->choose(0);
        ASSERT_TRUE(waitUntil([&] { return attention->actionNotice().has_value(); }));
        EXPECT_EQ(attention->actionNotice(), u"This question is no longer available."_s);
        ASSERT_TRUE(waitUntil([&] { return !view->busy(); }));
        EXPECT_FALSE(panel.state.sheet());
        EXPECT_TRUE(view->options()[0]->isEnabled());
    }
    EXPECT_EQ(answers(), 0);
}

TEST_F(MacAttentionQuestionViewTest, twoQuickPressesCheckOnce)
{
    // The held reply keeps the first re-read open while the other two choices arrive.
    hub.on("GET", Detail).reply(HubReply::json(viewsjson::cardDetail(u"t1"_s)).held());
    MacAttentionQuestionView* view = question();
    view->choose(0);
    // Bypasses the option button, so choose() itself must turn down a second choice while a check
    // is running.
    view->choose(1);
    view->options()[1]->click();
    ASSERT_TRUE(hub.waitForHeld(1));
    hub.releaseHeld();
    ASSERT_TRUE(sheetShown());
    EXPECT_EQ(rereads(), 1);
    EXPECT_EQ(panel.state.sheet()->payload, u"Question: Deploy now?\nAnswer: Yes"_s) << "the first press counts";
}

TEST_F(MacAttentionQuestionViewTest, cancellingSendsNothingAndKeepsTheNotice)
{
    MacAttentionQuestionView* view = question();
    attention->setActionNotice(u"earlier"_s);
    view->choose(0);
    ASSERT_TRUE(sheetShown());
    panel.state.cancelSheet();
    // Lets an answer that was started by mistake reach the hub before the requests are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers(), 0);
    EXPECT_EQ(attention->actionNotice(), u"earlier"_s);
}

// The hub answered the answer with an error: it may not have arrived, and the user is told so
// rather than shown a success.
TEST_F(MacAttentionQuestionViewTest, anAnswerTheHubDidNotConfirmBecomesTheNoticeAndReadsNothing)
{
    MacAttentionQuestionView* view = question();
    hub.on("POST", Answer).reply(HubReply::error(500, u"boom"_s, u"Card locked"_s));
    view->choose(0);
    ASSERT_TRUE(sheetShown());
    // Taken just before confirming, so earlier inbox reads are not mistaken for a refresh after
    // the failure.
    const qsizetype inboxBefore = inboxReads();
    confirmSheet();
    ASSERT_TRUE(waitUntil([&] { return attention->actionNotice().has_value(); }));
    EXPECT_EQ(attention->actionNotice(), u"Couldn’t confirm this was sent. Check the agent before sending again."_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(inboxReads(), inboxBefore) << "no refresh after a failure";
    EXPECT_EQ(answers(), 1) << "sent once, never again by itself";
}

TEST_F(MacAttentionQuestionViewTest, anAnswerHeldUnderAnotherPairingNeverGoes)
{
    MacAttentionQuestionView* view = question();
    view->choose(0);
    ASSERT_TRUE(sheetShown());
    // The copy keeps the commit callable without going through the panel.
    const MacPanelConfirmation sheet = *panel.state.sheet();
    // The pairing changes while the sheet is up: the panel refuses; were the commit to run anyway,
    // the attention model refuses the answer held under the old pairing.
    runTask(model->forgetPairing(hubPairing()));
    sheet.commit();
    ASSERT_TRUE(waitUntil([&] { return attention->actionNotice().has_value(); }));
    // The notice is the unauthorized error's own text, which shows that the refusal came from the
    // pairing check and not from a failed request; the hub saw no POST.
    EXPECT_EQ(attention->actionNotice(), HubError::unauthorized().localizedDescription());
    EXPECT_EQ(answers(), 0);
    panel.state.cancelSheet();
}

TEST_F(MacAttentionQuestionViewTest, optionsAreButtonsNamedByTheirText)
{
    MacAttentionQuestionView* view = question();
    for (MacAttentionOptionButton* option : view->options()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(option);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        EXPECT_EQ(accessible->text(QAccessible::Name), option->text());
        EXPECT_EQ(option->objectName(), u"needs-option"_s);
    }
}

// An option's look in light colours: the fill and outline under the pointer and away from it, on
// solid surfaces and on glass, and the arrow in the theme's accent ink while hovered when accent
// colours are on.
TEST(MacAttentionOptionButton, theLookFollowsThePointerSurfaceAndAccent)
{
    const QColor ink(0x251F2A);
    const auto inkAt = [ink](qreal opacity) { return withOpacity(ink, opacity); };
    const QColor base(0xFCFAFD), hover(0xEEE7F3), separator(0xDAD3DF), faint(0x675D6F);
    struct Case {
        const char* name;
        bool glass;
        bool hovering;
        bool accent;
        QColor fill;
        QColor border;
        std::optional<QColor> arrow;  // none: the accent ink
    };
    // The accent ink needs both hovering and accent colours: "glass" has accents on but no pointer
    // and stays faint, while "solidHovered" has the pointer but no accents and takes the plain
    // ink.
    const Case cases[] = {
        {"solid", false, false, true, base, separator, faint},
        {"solidHovered", false, true, false, hover, inkAt(0.28), ink},
        {"glass", true, false, true, inkAt(0.06), separator, faint},
        {"glassHoveredWithAccent", true, true, true, inkAt(0.12), inkAt(0.28), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacControlEnvironment environment;
        environment.glass = c.glass ? MacGlassLevel::glass(0.6) : MacGlassLevel::solid();
        environment.theme.accentColours = c.accent;
        // The look is computed from the state and environment passed in, so no widget has to be
        // created or hovered.
        const AnswerRowFace face = MacAttentionOptionButton::face({.hovering = c.hovering}, environment);
        EXPECT_EQ(face.fill, c.fill);
        EXPECT_EQ(face.border, c.border);
        EXPECT_EQ(face.title, ink);
        // A row without an arrow colour expects the accent ink, looked up in the same environment
        // the face was computed from.
        EXPECT_EQ(face.trailingSymbol, c.arrow.value_or(environment.colour(environment.theme.swatches.accentInk)));
    }
}
