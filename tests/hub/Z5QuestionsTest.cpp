#include "hub/Z5Questions.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Z5Questions, strictExceptTheRevision)
{
    const auto questions = decoded<Z5Questions>(R"({"requests": [{"requestId": "r", "revision": 4, "questions": [
        {"id": "q", "question": "Which?", "options": [{"label": "A", "description": "first"}], "multiSelect": true}]}]})");
    ASSERT_EQ(questions.requests.size(), 1);
    EXPECT_EQ(questions.requests.first().revision, std::nullopt);
    EXPECT_EQ(questions.requests.first().questions.first().options.first().description, u"first"_s);
    expectFailurePaths<Z5Questions>({
        {"optionsMissing", R"({"requests": [{"requestId": "r", "questions": [{"id": "q", "question": "?"}]}]})",
         u"Z5Questions.requests[0] > Z5Questions.Request.questions[0] > Z5Questions.Question.options"_s},
        {"multiSelectText", R"({"requests": [{"requestId": "r", "questions": [{"id": "q", "question": "?",
            "options": [], "multiSelect": "yes"}]}]})",
         u"Z5Questions.requests[0] > Z5Questions.Request.questions[0] > Z5Questions.Question.multiSelect"_s},
        {"requestsMissing", "{}", u"Z5Questions.requests"_s},
    });
}

TEST(Z5Questions, toggledSelection)
{
    Z5Questions::Question question;
    EXPECT_EQ(question.toggled(u"A"_s, {u"A"_s, u"B"_s, u"A"_s}), QStringList{u"B"_s});
    EXPECT_EQ(question.toggled(u"C"_s, {u"A"_s}), QStringList{u"C"_s});
    question.multiSelect = false;
    EXPECT_EQ(question.toggled(u"C"_s, {u"A"_s}), QStringList{u"C"_s});
    question.multiSelect = true;
    EXPECT_EQ(question.toggled(u"C"_s, {u"A"_s}), (QStringList{u"A"_s, u"C"_s}));
}
