/*
 * Checks how taps on options and typed text become the answers to a request. A draft holds the
 * chosen labels in selections and the typed text in customAnswers, both by question id. answers()
 * and isComplete() are then asked about a request that is passed in each time, so the draft itself
 * knows no questions beyond what tap() and edit() were told. summary() needs no draft: it works
 * from a request and a finished map of answers. When a request is revised, keepOffered() must run
 * to drop the entries that no longer fit.
 */
#include "attentionviews/Z5AnswerDraft.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Question = Z5Questions::Question;

// Every question made here offers A, B and C. The three flags stay unset unless a test gives them,
// and the cases below rely on how unset is read: one choice only, an answer required, typed
// answers allowed.
Question question(const QString& id, std::optional<bool> multiSelect, std::optional<bool> required = std::nullopt,
                  std::optional<bool> allowCustom = std::nullopt)
{
    Question made;
    made.id = id;
    made.question = u"Which one?"_s;
    for (const QString& label : {u"A"_s, u"B"_s, u"C"_s})
        made.options.append({label, std::nullopt});
    made.multiSelect = multiSelect;
    made.required = required;
    made.allowCustomAnswer = allowCustom;
    return made;
}

Z5Questions::Request request(QList<Question> questions)
{
    return {u"r1"_s, std::move(questions), std::nullopt};
}

// What one question's answer is after a run of taps ("tap:A") and edits ("type:x").
QStringList answerAfter(const Question& asked, const QStringList& steps)
{
    Z5AnswerDraft draft;
    for (const QString& step : steps) {
        // Takes all that follows the first colon, spaces and line breaks included, so "type: C \n"
        // edits with " C \n" and the trimming is left to the draft.
        const QString value = step.section(u':', 1);
        if (step.startsWith(u"tap:"_s))
            draft.tap(asked, value);
        else
            draft.edit(asked, value);
    }
    // value() gives an empty list for an id that is not in the map, so a question left out and one
    // with an empty answer look the same here. The completeness test checks separately that the
    // map itself is empty.
    return draft.answers(request({asked})).value(asked.id);
}

}  // namespace

TEST(Z5AnswerDraft, choicesAndTypedAnswersMakeTheAnswer)
{
    const Question single = question(u"q"_s, std::nullopt);
    const Question multiple = question(u"q"_s, true);
    // A typed answer counts unless this flag is explicitly false, which is why the other two
    // questions leave it unset.
    const Question closed = question(u"q"_s, false, std::nullopt, false);
    // An empty expected list means no answer. With several choices allowed, typed text is trimmed
    // and follows the choices unless it repeats one: tapping A and typing " C \n" gives A, C, but
    // typing A gives a single A. With one choice allowed, the later of tap and text wins, and
    // blank text does not count as an entry.
    const struct {
        const char* name;
        Question asked;
        QStringList steps;
        QStringList expected;
    } cases[] = {
        {"singleTakesTheLastChoice", single, {u"tap:A"_s, u"tap:B"_s}, {u"B"_s}},
        {"singleChoiceTappedAgainIsNone", single, {u"tap:A"_s, u"tap:B"_s, u"tap:B"_s}, {}},
        {"multipleTogglesOff", multiple, {u"tap:A"_s, u"tap:B"_s, u"tap:A"_s}, {u"B"_s}},
        {"multipleKeepsTheOrderChosen", multiple, {u"tap:B"_s, u"tap:C"_s, u"tap:A"_s}, {u"B"_s, u"C"_s, u"A"_s}},
        {"typedReplacesTheChoiceInSingle", single, {u"tap:A"_s, u"type:x"_s}, {u"x"_s}},
        {"choiceReplacesTheTypedInSingle", single, {u"tap:A"_s, u"type:x"_s, u"tap:B"_s}, {u"B"_s}},
        {"typedSameAsChosenOnce", multiple, {u"tap:A"_s, u"type:A"_s}, {u"A"_s}},
        {"typedAddedAfterChoices", multiple, {u"tap:A"_s, u"type: C \n"_s}, {u"A"_s, u"C"_s}},
        {"blankTypedIsNoAnswer", single, {u"type:   "_s}, {}},
        {"blankTypedKeepsTheChoice", single, {u"tap:A"_s, u"type: \t "_s}, {u"A"_s}},
        {"typedIgnoredWhereNotAllowed", closed, {u"type:x"_s}, {}},
        {"typedTrimmedOfNewlines", single, {u"type:\n x \n"_s}, {u"x"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answerAfter(c.asked, c.steps), c.expected);
    }
}

TEST(Z5AnswerDraft, requiredQuestionsDecideWhetherItIsComplete)
{
    Z5AnswerDraft draft;
    // An empty request has no required question left open, yet it must not count as complete, or
    // it could be sent with nothing in it.
    EXPECT_FALSE(draft.isComplete(request({}))) << "a request without questions";
    const Question required = question(u"a"_s, std::nullopt);
    const Question optional = question(u"b"_s, std::nullopt, false);
    EXPECT_FALSE(draft.isComplete(request({required, optional})));
    EXPECT_TRUE(draft.isComplete(request({optional}))) << "all optional: complete with no answer";
    EXPECT_TRUE(draft.answers(request({optional})).isEmpty());
    // Only the required question is answered, which is enough although the optional one stays
    // open.
    draft.tap(required, u"A"_s);
    EXPECT_TRUE(draft.isComplete(request({required, optional})));
    // Blank text must not push out the tapped A; if it did, the required question would be open
    // again.
    draft.edit(required, u"  "_s);
    EXPECT_TRUE(draft.isComplete(request({required, optional})));
}

TEST(Z5AnswerDraft, theSummaryShowsEachAnsweredQuestionCleaned)
{
    Question first = question(u"a"_s, true);
    // The terminal escape sequences must go as a whole. Removing only the escape character would
    // leave "[1m" in the text.
    first.question = u"\u001B[1mWhich\u001B[0m files?"_s;
    Question second = question(u"b"_s, std::nullopt);
    second.question = u"Go?"_s;
    Question unanswered = question(u"c"_s, std::nullopt);
    // U+202E reverses the direction of the text after it, so it is removed along with the colour
    // sequence before it. Question c has no entry here.
    const QMap<QString, QStringList> answers{{u"a"_s, {u"A"_s, u"my \u001B[31mown\u202E"_s}}, {u"b"_s, {u"B"_s}}};
    // The unanswered question stands between the other two, so this also shows that skipping it
    // leaves no extra blank line.
    EXPECT_EQ(Z5AnswerDraft::summary(request({first, unanswered, second}), answers),
              u"Which files?\n\u2192 A, my own\n\nGo?\n\u2192 B"_s);
}

// A new revision of the request keeps what it still offers: nothing chosen or typed for an option
// or a question the user no longer sees can be sent.
TEST(Z5AnswerDraft, aNewRevisionKeepsOnlyWhatItStillOffers)
{
    const Question files = question(u"files"_s, true);
    const Question go = question(u"go"_s, std::nullopt);
    const Question note = question(u"note"_s, std::nullopt);
    Z5AnswerDraft draft;
    draft.tap(files, u"A"_s);
    draft.tap(files, u"C"_s);
    draft.tap(go, u"B"_s);
    draft.edit(note, u"later"_s);

    // The copy keeps the id "files", and it is by id that the draft finds its earlier choices.
    Question narrowed = files;
    narrowed.options = {{u"A"_s, std::nullopt}, {u"B"_s, std::nullopt}};  // C went
    Question closed = note;
    closed.allowCustomAnswer = false;
    draft.keepOffered(request({narrowed, closed}));  // go went
    // The question that went is asked about again on purpose: its B must be gone from the draft,
    // not just hidden because the request lacks it.
    EXPECT_EQ(draft.answers(request({narrowed, go, closed})),
              (QMap<QString, QStringList>{{u"files"_s, {u"A"_s}}}));
    // answers() ignores typed text for a closed question anyway, so only a look into the draft
    // shows that the text was dropped.
    EXPECT_FALSE(draft.customAnswers.contains(u"note"_s));
    EXPECT_FALSE(draft.selections.contains(u"go"_s));
}
