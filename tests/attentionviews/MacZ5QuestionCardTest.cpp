/*
 * Tests the card on which a user answers a workspace request, from choosing options to the body
 * posted to the hub. A draft in the card collects clicks and typed text, and submitting posts it
 * with the request's id and revision. The hub may accept, fail, or demand a confirmation, which
 * opens a sheet in the panel whose commit posts again with a confirmed flag. Further tests cover
 * text cleaning, accessible names, the thread's flag for typing in a field, and replacing the
 * request in a live card.
 */
#include "attentionviews/MacZ5QuestionCard.h"

#include "AttentionViewsFixture.h"
#include "attentionviews/detail/AnswerRow.h"
#include "support/AccessibilityAudit.h"
#include "design/MacButton.h"
#include "design/MacTextLabel.h"

#include <QAccessible>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace viewsjson;

namespace {

const QString Action = u"/v1/z5/action"_s;

// The first question takes several choices and the second takes one. Both must be answered before
// the card can be submitted, and both have a custom answer field, which the typing and focus tests
// rely on.
QJsonArray twoQuestions()
{
    return {z5Question(u"files"_s, u"Which files?"_s, {u"src"_s, u"docs"_s, u"tests"_s}, {{u"multiSelect"_s, true}}),
            z5Question(u"go"_s, u"Go ahead?"_s, {u"Yes"_s, u"No"_s}, {{u"header"_s, u"Deploy"_s}})};
}

class MacZ5QuestionCardTest : public AttentionViewsFixture {
protected:
    // The request is taken from the model after a load, so what the card gets has gone through the
    // hub's JSON and its parsing. The model still holds it, which lets tests check whether an
    // answer removes it.
    MacZ5QuestionCard* card(const QJsonArray& questions = twoQuestions())
    {
        MacThreadModel& thread = openThread({}, {z5Request(u"r1"_s, questions)});
        return place(new MacZ5QuestionCard(thread.z5Questions().first(), &thread, attention.get()));
    }
    // Looks the rows up afresh on each call, so it also works after a new revision has changed a
    // block. The block index tells apart questions that share an id: 0 is the first one found.
    static QList<AnswerRow*> options(const MacZ5QuestionCard* card, const QString& questionID, int block = 0)
    {
        return card->findChildren<QWidget*>(u"z5-question-"_s + questionID).at(block)->findChildren<AnswerRow*>();
    }
    // Reads the name as assistive technology gets it, which can differ from the text that is
    // drawn.
    static QString name(QWidget* control)
    {
        return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
    }
    static QStringList shownTexts(const MacZ5QuestionCard* card)
    {
        QStringList texts;
        for (const MacTextLabel* label : card->findChildren<MacTextLabel*>())
            texts.append(label->text());
        return texts;
    }
    static MacButton* submit(const MacZ5QuestionCard* card) { return card->findChild<MacButton*>(u"z5-question-submit"_s); }
    // Collects the bodies posted to the action path so far, so its size is the number of
    // submissions that reached the hub.
    QList<QJsonObject> posted() const
    {
        QList<QJsonObject> bodies;
        for (const HubRequest& request : hub.requests("POST", Action))
            bodies.append(QJsonDocument::fromJson(request.body).object());
        return bodies;
    }
    // Also returns true at once if no submission ever started. Call it after a click that is known
    // to submit, and check posted() where the request itself matters.
    bool submitted(MacZ5QuestionCard* card) const { return waitUntil([card] { return !card->submitting(); }); }
};

}  // namespace

TEST_F(MacZ5QuestionCardTest, tappingAndTypingChooseTheAnswersAndSubmitWaitsForTheRequiredOnes)
{
    MacZ5QuestionCard* view = card();
    EXPECT_FALSE(submit(view)->isEnabled());
    // Clicked out of order on purpose: tests comes before src, and the draft below is expected to
    // keep the order of the clicks, not that of the options.
    options(view, u"files"_s)[2]->click();
    options(view, u"files"_s)[0]->click();
    EXPECT_TRUE(options(view, u"files"_s)[2]->isChosen());
    EXPECT_FALSE(submit(view)->isEnabled()) << "the second question is required too";
    auto* typed = view->findChild<QLineEdit*>(u"z5-question-custom-go"_s);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->placeholderText(), u"Other / custom answer…"_s);
    options(view, u"go"_s)[0]->click();
    EXPECT_TRUE(submit(view)->isEnabled());

    typed->setFocus();
    // Real key events are sent, so the field reacts as it does to a user. For this single-choice
    // question the typed text and a chosen option exclude each other, and the test checks both
    // directions: typing unchecks Yes, and clicking No empties the field.
    QTest::keyClicks(typed, u"later"_s);
    EXPECT_FALSE(options(view, u"go"_s)[0]->isChosen()) << "a typed answer replaces the choice";
    EXPECT_EQ(view->draft().answers(view->request()),
              (QMap<QString, QStringList>{{u"files"_s, {u"tests"_s, u"src"_s}}, {u"go"_s, {u"later"_s}}}));
    options(view, u"go"_s)[1]->click();
    EXPECT_TRUE(typed->text().isEmpty()) << "a choice empties the typed answer";
    // The chosen state has to reach assistive technology as well, not just the drawing.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(options(view, u"go"_s)[1])->state().checked, 1);
}

TEST_F(MacZ5QuestionCardTest, aCustomAnswerFieldOnlyWhereAllowed)
{
    // Question b leaves the flag at the helper's default, which allows a custom answer, so the two
    // differ in this respect alone.
    MacZ5QuestionCard* view = card({z5Question(u"a"_s, u"A?"_s, {u"1"_s, u"2"_s}, {{u"allowCustomAnswer"_s, false}}),
                                    z5Question(u"b"_s, u"B?"_s, {u"1"_s, u"2"_s})});
    EXPECT_FALSE(view->findChild<QLineEdit*>(u"z5-question-custom-a"_s));
    EXPECT_TRUE(view->findChild<QLineEdit*>(u"z5-question-custom-b"_s));
}

TEST_F(MacZ5QuestionCardTest, anAllOptionalRequestSubmitsNothingWithoutAnAnswer)
{
    MacZ5QuestionCard* view = card({z5Question(u"a"_s, u"A?"_s, {u"1"_s, u"2"_s}, {{u"required"_s, false}})});
    EXPECT_TRUE(submit(view)->isEnabled());
    // Nothing is required, so the button is enabled even with an empty draft, yet the click must
    // not post an empty answer.
    submit(view)->click();
    // Gives a request that was wrongly started the chance to show up before the checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->submitting());
    EXPECT_TRUE(posted().isEmpty());
}

TEST_F(MacZ5QuestionCardTest, aRequestWithoutQuestionsCannotBeSubmitted)
{
    // With no questions there is no required one left unanswered, so a test of the required
    // answers alone would enable the button. An empty request needs its own rule.
    MacZ5QuestionCard* view = card(QJsonArray());
    EXPECT_FALSE(submit(view)->isEnabled());
}

TEST_F(MacZ5QuestionCardTest, anAcceptedAnswerRemovesTheRequestAndReadsTheAttentionModel)
{
    MacZ5QuestionCard* view = card();
    hub.on("POST", Action).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    options(view, u"files"_s)[1]->click();
    options(view, u"go"_s)[0]->click();
    const qsizetype inboxBefore = inboxReads();
    submit(view)->click();
    EXPECT_TRUE(view->submitting());
    // Calling the method goes past the button, so the card itself has to refuse while a submission
    // runs. The single posted body below proves it.
    view->submit();  // a second submission while the first runs is ignored
    EXPECT_EQ(submit(view)->text(), u"Submitting…"_s);
    EXPECT_FALSE(options(view, u"go"_s)[1]->isEnabled());
    ASSERT_TRUE(submitted(view));
    ASSERT_EQ(posted().size(), 1);
    const QJsonObject body = posted().first();
    EXPECT_EQ(body.value(u"action"_s).toString(), u"answer"_s);
    EXPECT_EQ(body.value(u"requestId"_s).toString(), u"r1"_s);
    EXPECT_EQ(body.value(u"revision"_s).toString(), u"rev-1"_s);
    EXPECT_EQ(body.value(u"answers"_s).toObject(),
              (QJsonObject{{u"files"_s, QJsonArray{u"docs"_s}}, {u"go"_s, QJsonArray{u"Yes"_s}}}));
    // The flag is absent from a first submission, and not sent as false.
    EXPECT_FALSE(body.contains(u"confirmed"_s));
    EXPECT_TRUE(threadModel->z5Questions().isEmpty());
    EXPECT_GT(inboxReads(), inboxBefore);
}

// The sheet shows what was submitted, and its commit sends exactly that again, confirmed, once:
// a choice changed while the sheet is up does not slip in unseen.
TEST_F(MacZ5QuestionCardTest, aConfirmationSendsTheAnswersTheSheetShowedOnce)
{
    MacZ5QuestionCard* view = card();
    // This error code, and not the failure as such, is what turns the reply into a confirmation
    // sheet.
    hub.on("POST", Action).reply(HubReply::error(409, u"confirmation_required"_s, u"Confirm"_s));
    options(view, u"files"_s)[0]->click();
    options(view, u"files"_s)[2]->click();
    options(view, u"go"_s)[0]->click();
    submit(view)->click();
    ASSERT_TRUE(submitted(view));
    ASSERT_TRUE(panel.state.sheet());
    EXPECT_EQ(view->error(), std::nullopt) << "a demanded confirmation is no error";
    const MacPanelConfirmation sheet = *panel.state.sheet();
    EXPECT_EQ(sheet.title, u"Confirm answer"_s);
    EXPECT_EQ(sheet.message, u"Review your answer before sending it to this thread."_s);
    // The text for review puts an arrow before the answers of a question, joins several with a
    // comma, and separates the questions by an empty line.
    EXPECT_EQ(sheet.payload, u"Which files?\n\u2192 src, tests\n\nGo ahead?\n\u2192 Yes"_s);
    EXPECT_EQ(sheet.target, u"Machine · studio\nThread · z5:t1\nFix the build\nStudio"_s);
    EXPECT_EQ(sheet.confirm, u"Submit Answer"_s);
    EXPECT_FALSE(sheet.expiresAt);

    // The draft now says No while the sheet still shows Yes. The body posted below has to carry
    // Yes.
    options(view, u"go"_s)[1]->click();  // changed behind the sheet
    hub.on("POST", Action).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    confirmSheet();
    ASSERT_TRUE(waitUntil([&] { return posted().size() == 2 && !view->submitting(); }));
    const QJsonObject confirmed = posted().last();
    EXPECT_EQ(confirmed.value(u"confirmed"_s).toBool(), true);
    EXPECT_EQ(confirmed.value(u"answers"_s).toObject(),
              (QJsonObject{{u"files"_s, QJsonArray{u"src"_s, u"tests"_s}}, {u"go"_s, QJsonArray{u"Yes"_s}}}));
    // One more pass of the event loop, so that a second confirmed post would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(posted().size(), 2);
}

TEST_F(MacZ5QuestionCardTest, aConfirmedAnswerRefusedAgainIsAnErrorAndCancellingSendsNothing)
{
    MacZ5QuestionCard* view = card();
    // This reply stays in force for the whole test, so the confirmed answer is refused as well.
    hub.on("POST", Action).reply(HubReply::error(409, u"confirmation_required"_s, u"Confirm"_s));
    options(view, u"files"_s)[0]->click();
    options(view, u"go"_s)[0]->click();
    submit(view)->click();
    ASSERT_TRUE(submitted(view));
    // Cancelling closes the sheet without posting: the count stays at the one request that opened
    // it.
    panel.state.cancelSheet();
    QCoreApplication::processEvents();
    EXPECT_EQ(posted().size(), 1);
    EXPECT_TRUE(options(view, u"files"_s)[0]->isChosen()) << "choices are kept";

    submit(view)->click();
    ASSERT_TRUE(submitted(view));
    confirmSheet();
    ASSERT_TRUE(waitUntil([&] { return view->error().has_value(); }));
    EXPECT_EQ(view->error(), u"Review the message and tap Send."_s);
    EXPECT_FALSE(panel.state.sheet()) << "no second sheet for a confirmed answer";
    // The three posts are the first submission, whose sheet was cancelled, the second submission,
    // and its confirmed repeat.
    EXPECT_EQ(posted().size(), 3);
}

TEST_F(MacZ5QuestionCardTest, aFailureShowsItsCleanedTextAndKeepsTheChoices)
{
    MacZ5QuestionCard* view = card();
    // The message hides a right-to-left override character inside a word. Once it is removed the
    // two halves join up as "Workspace".
    hub.on("POST", Action).reply(HubReply::error(500, u"boom"_s, u"Work\u202Espace offline"_s));
    options(view, u"files"_s)[0]->click();
    options(view, u"go"_s)[0]->click();
    submit(view)->click();
    ASSERT_TRUE(submitted(view));
    EXPECT_EQ(view->error(), u"Hub error 500: Workspace offline"_s);
    EXPECT_TRUE(view->findChild<MacTextLabel*>(u"z5-question-error"_s)->isVisible());
    // After a failure the user can try again at once: the button works, the choices stand and the
    // model still holds the request.
    EXPECT_TRUE(submit(view)->isEnabled());
    EXPECT_TRUE(options(view, u"go"_s)[0]->isChosen());
    EXPECT_EQ(threadModel->z5Questions().size(), 1);
}

TEST_F(MacZ5QuestionCardTest, shownTextsLoseTerminalSequencesButAnswersGoAsTheyCame)
{
    QJsonObject question = z5Question(u"q"_s, u"\u001B[1mPick\u001B[0m one"_s, {}, {{u"header"_s, u"\u001B[33mstep\u001B[0m"_s}});
    // The options are put in by hand because the helper takes plain labels, and this test needs a
    // description as well.
    question.insert(u"options"_s, QJsonArray{QJsonObject{{u"label"_s, u"\u001B[32mgreen\u001B[0m"_s},
                                                         {u"description"_s, u"the \u001B[2mquiet\u001B[0m one"_s}},
                                             QJsonObject{{u"label"_s, u"red"_s}}});
    MacZ5QuestionCard* view = card({question});
    const QStringList texts = shownTexts(view);
    // The header is cleaned and also shown in capitals, so "step" becomes "STEP".
    EXPECT_TRUE(texts.contains(u"STEP"_s));
    EXPECT_TRUE(texts.contains(u"Pick one"_s));
    const QList<AnswerRow*> rows = options(view, u"q"_s);
    EXPECT_EQ(rows[0]->text(), u"green"_s);
    EXPECT_EQ(rows[0]->detail(), u"the quiet one"_s);
    rows[0]->click();
    // The answer is the label exactly as the hub sent it, sequences included. Sending the cleaned
    // "green" would return a label the hub never offered.
    EXPECT_EQ(view->draft().answers(view->request()).value(u"q"_s), QStringList{u"\u001B[32mgreen\u001B[0m"_s});
}

TEST_F(MacZ5QuestionCardTest, theThreadKnowsWhileACustomAnswerIsBeingTyped)
{
    host.activateWindow();
    MacZ5QuestionCard* view = card();
    auto* typed = view->findChild<QLineEdit*>(u"z5-question-custom-go"_s);
    EXPECT_FALSE(threadModel->isEditingAuxiliaryTextField());
    // Qt gives keyboard focus to widgets of the active window, so without this the field would not
    // get the focus events the card listens for.
    QApplication::setActiveWindow(&host);
    typed->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return threadModel->isEditingAuxiliaryTextField(); }));
    EXPECT_EQ(view->focusedCustomQuestionID(), u"go"_s);
    auto* other = view->findChild<QLineEdit*>(u"z5-question-custom-files"_s);
    // Moving between two fields takes the focus from one and gives it to the other. Losing the
    // first must not leave the flag cleared once the second has it.
    other->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return view->focusedCustomQuestionID() == u"files"_s; }));
    EXPECT_TRUE(threadModel->isEditingAuxiliaryTextField()) << "still in a field";
    other->clearFocus();
    ASSERT_TRUE(waitUntil([&] { return !threadModel->isEditingAuxiliaryTextField(); }));
    EXPECT_EQ(view->focusedCustomQuestionID(), std::nullopt);
    // The field is focused again so that the flag is set when the card is deleted. Otherwise the
    // last check would hold without the card doing anything.
    typed->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return threadModel->isEditingAuxiliaryTextField(); }));
    delete view;
    EXPECT_FALSE(threadModel->isEditingAuxiliaryTextField()) << "a card that goes lets go of the flag";
}

// A hub may send two questions of one id: each shows the options it came with (the answers are
// kept by id, as they go to the hub).
TEST_F(MacZ5QuestionCardTest, questionsSharingAnIdEachShowTheirOwnOptions)
{
    MacZ5QuestionCard* view = card({z5Question(u"q"_s, u"First?"_s, {u"A"_s}),
                                    z5Question(u"q"_s, u"Second?"_s, {u"A"_s, u"B"_s, u"C"_s})});
    ASSERT_EQ(options(view, u"q"_s, 0).size(), 1);
    ASSERT_EQ(options(view, u"q"_s, 1).size(), 3);
    // Row 2 of the second block is C, an option the first question does not have. Both questions
    // share the answer under "q", so this one click also satisfies the first question and enables
    // the button, though its own row stays unchosen.
    options(view, u"q"_s, 1)[2]->click();
    EXPECT_TRUE(options(view, u"q"_s, 1)[2]->isChosen());
    EXPECT_FALSE(options(view, u"q"_s, 0)[0]->isChosen());
    EXPECT_EQ(view->draft().answers(view->request()), (QMap<QString, QStringList>{{u"q"_s, {u"C"_s}}}));
    EXPECT_TRUE(submit(view)->isEnabled());
}

// A hub's option label is read as written: its "&" is no keyboard mnemonic. A label cleaned down
// to nothing is still a named control.
TEST_F(MacZ5QuestionCardTest, optionsAreNamedByTheirLabelsAsWrittenOrByTheirPlace)
{
    // In a Qt button text an "&" marks the next letter as a shortcut, so the first label would
    // claim Alt+A if passed on unchanged. The second label is nothing but a reset sequence and
    // cleans down to an empty text, so its name comes from its place counted from one: index 1 is
    // "Option 2".
    MacZ5QuestionCard* view = card({z5Question(u"q"_s, u"Clean up?"_s, {u"Delete &all"_s, u"\u001B[0m"_s},
                                               {{u"allowCustomAnswer"_s, false}})});
    const QList<AnswerRow*> rows = options(view, u"q"_s);
    EXPECT_EQ(name(rows[0]), u"Delete &all"_s);
    EXPECT_EQ(rows[0]->answer(), u"Delete &all"_s) << "drawn as written";
    EXPECT_TRUE(rows[0]->shortcut().isEmpty()) << "no Alt+A";
    EXPECT_EQ(name(rows[1]), u"Option 2"_s);
    EXPECT_TRUE(everyControlNamed(view));
}

// The hub serves the request again as a new revision: the card the user sees shows it and answers
// it, keeping only the choices it still offers.
TEST_F(MacZ5QuestionCardTest, aNewRevisionChangesTheCardInPlace)
{
    MacZ5QuestionCard* view = card({z5Question(u"go"_s, u"Ship it?"_s, {u"Yes"_s, u"No"_s}),
                                    z5Question(u"files"_s, u"Which files?"_s, {u"src"_s, u"docs"_s})});
    options(view, u"go"_s)[1]->click();
    options(view, u"files"_s)[0]->click();
    // The pointer is kept to tell afterwards whether this block was reused or built anew.
    QWidget* files = view->findChild<QWidget*>(u"z5-question-files"_s);
    Z5Questions::Request revised = view->request();
    revised.revision = u"rev-2"_s;
    revised.questions[0].question = u"Ship it today?"_s;
    // Replaces No, the option chosen above, so that choice no longer exists in the new revision.
    // The files question is left as it was and has to keep both its block and its choice.
    revised.questions[0].options[1].label = u"Later"_s;
    view->setRequest(revised);

    EXPECT_TRUE(shownTexts(view).contains(u"Ship it today?"_s));
    EXPECT_FALSE(shownTexts(view).contains(u"Ship it?"_s));
    EXPECT_EQ(options(view, u"go"_s)[1]->answer(), u"Later"_s);
    EXPECT_EQ(view->findChild<QWidget*>(u"z5-question-files"_s), files) << "an unchanged question keeps its block";
    EXPECT_TRUE(options(view, u"files"_s)[0]->isChosen());
    EXPECT_EQ(view->draft().answers(view->request()), (QMap<QString, QStringList>{{u"files"_s, {u"src"_s}}}))
        << "the choice that went is not sent";

    hub.on("POST", Action).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    // The dropped choice left a required question open, so it needs a new answer before the card
    // can be submitted.
    options(view, u"go"_s)[1]->click();
    submit(view)->click();
    ASSERT_TRUE(submitted(view));
    ASSERT_EQ(posted().size(), 1);
    EXPECT_EQ(posted().first().value(u"revision"_s).toString(), u"rev-2"_s);
    EXPECT_EQ(posted().first().value(u"answers"_s).toObject(),
              (QJsonObject{{u"go"_s, QJsonArray{u"Later"_s}}, {u"files"_s, QJsonArray{u"src"_s}}}));
}

// A confirmation goes with the revision its sheet showed, even when a new one came meanwhile: the
// hub tells a stale answer from a current one.
TEST_F(MacZ5QuestionCardTest, aConfirmationAnswersTheRevisionItShowed)
{
    MacZ5QuestionCard* view = card({z5Question(u"go"_s, u"Ship it?"_s, {u"Yes"_s, u"No"_s})});
    hub.on("POST", Action).reply(HubReply::error(409, u"confirmation_required"_s, u"Confirm"_s));
    options(view, u"go"_s)[0]->click();
    submit(view)->click();
    ASSERT_TRUE(submitted(view));
    ASSERT_TRUE(panel.state.sheet());
    Z5Questions::Request revised = view->request();
    revised.revision = u"rev-2"_s;
    // The card itself moves on to rev-2 while the sheet was made for rev-1. The confirmation
    // therefore has to use the revision kept with the sheet and not the card's current one.
    view->setRequest(revised);
    hub.on("POST", Action).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));
    confirmSheet();
    ASSERT_TRUE(waitUntil([&] { return posted().size() == 2 && !view->submitting(); }));
    EXPECT_EQ(posted().last().value(u"revision"_s).toString(), u"rev-1"_s);
}
