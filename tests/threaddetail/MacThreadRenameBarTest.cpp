/*
 * Drives the rename bar inside a thread's detail view and checks the result in the field, in the
 * thread model and in the POST requests that reach the test hub. Typed text goes from the field
 * into the thread's rename draft, and submitting posts a rename action. The reply then either
 * closes the bar and relabels the card, or leaves it open with a notice. Tests that expect a send
 * register the hub's reply before they submit.
 */
#include "DetailFixture.h"

#include "design/MacButton.h"
#include "threaddetail/MacThreadRenameBar.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

class MacThreadRenameBarTest : public DetailFixture {
protected:
    void SetUp() override
    {
        showThread(threadCard(u"z5:t9"_s));
        // Filling the draft gives the field its starting title, which the first test reads back as
        // "Fix the parser".
        thread->setRenameDraft(thread->card().displayName());
        thread->setShowingRename(true);
    }

    MacThreadRenameBar& bar() const { return *view->renameBar(); }
    qsizetype renames() const { return hub.requests("POST", u"/v1/z5/action"_s).size(); }
    void type(const QString& text)
    {
        // Empties the prefilled title first, since keyClicks adds to what the field already holds.
        bar().field()->setText(QString());
        QTest::keyClicks(bar().field(), text);
    }
};

TEST_F(MacThreadRenameBarTest, theBarShowsTheDraftAndABlankTitleSendsNothing)
{
    EXPECT_TRUE(bar().isVisibleTo(view));
    EXPECT_EQ(bar().field()->text(), u"Fix the parser"_s);
    EXPECT_EQ(bar().field()->placeholderText(), u"New thread title"_s);
    EXPECT_TRUE(bar().renameButton()->isEnabled());

    type(u"   "_s);
    EXPECT_EQ(thread->renameDraft(), u"   "_s);
    EXPECT_FALSE(bar().renameButton()->isEnabled());
    // Neither Return nor a direct rename() call goes through the disabled button, so the blank
    // title has to be refused on the submit path too.
    QTest::keyClick(bar().field(), Qt::Key_Return);
    bar().rename();
    advance(1);
    EXPECT_EQ(renames(), 0);
}

TEST_F(MacThreadRenameBarTest, returnSendsTheTrimmedTitleAndSuccessClosesTheBar)
{
    hub.on("POST", u"/v1/z5/action"_s).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    type(u"  Parser fixes  "_s);
    QTest::keyClick(bar().field(), Qt::Key_Return);
    QTest::keyClick(bar().field(), Qt::Key_Return);  // a second submit meanwhile is ignored
    ASSERT_TRUE(waitUntil([this] { return !thread->showingRename(); }));
    settle();
    // Counted after settle(), so that a request from the second Return would have had time to show
    // up.
    ASSERT_EQ(renames(), 1);
    const QJsonObject body = QJsonDocument::fromJson(hub.requests("POST", u"/v1/z5/action"_s).first().body).object();
    EXPECT_EQ(body.value(u"action"_s).toString(), u"rename"_s);
    EXPECT_EQ(body.value(u"text"_s).toString(), u"Parser fixes"_s);
    EXPECT_EQ(thread->card().label, u"Parser fixes"_s);
    EXPECT_TRUE(thread->renameDraft().isEmpty());
    // Asks the bar's parent, not the bar: the bar would count as invisible even if it alone were
    // hidden and its container still took up room.
    EXPECT_FALSE(view->renameBar()->parentWidget()->isVisibleTo(view));
}

TEST_F(MacThreadRenameBarTest, aFailureLeavesTheBarOpenWithTheErrorCleaned)
{
    hub.on("POST", u"/v1/z5/action"_s).reply(HubReply::error(500, u"boom"_s, u"\x1B[31mdenied\x1B[0m"_s));
    type(u"New name"_s);
    bar().renameButton()->click();
    ASSERT_TRUE(waitUntil([this] { return thread->actionNotice().has_value(); }));
    EXPECT_EQ(*thread->actionNotice(), u"Hub error 500: denied"_s) << "no colour sequence nor what is left of one";
    EXPECT_TRUE(thread->showingRename());
    // The typed title survives the failure, so the user can submit it again without retyping.
    EXPECT_EQ(bar().field()->text(), u"New name"_s);
}

TEST_F(MacThreadRenameBarTest, cancelClosesTheBarAndEmptiesTheDraftSendingNothing)
{
    type(u"Edited"_s);
    bar().cancelButton()->click();
    EXPECT_FALSE(thread->showingRename());
    EXPECT_TRUE(thread->renameDraft().isEmpty());
    advance(1);
    EXPECT_EQ(renames(), 0);
}

}  // namespace
