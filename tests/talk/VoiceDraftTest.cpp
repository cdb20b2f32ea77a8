/*
 * Table tests for two text helpers of the talk code: one builds the draft from a routed message
 * and an earlier draft, the other recognises a spoken request for a new thread. Each row runs
 * under a trace of its input, so a failure names the row.
 */
#include "talk/NewThreadRequest.h"
#include "talk/VoiceDraft.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The message is trimmed and joined to the prefix by one space; a blank message leaves the prefix
// alone. When `continued` is true the prefix is not added again. A tab becomes a space, while
// U+200B and U+0007 vanish.
TEST(VoiceDraft, joinsAnEarlierDraftUnlessTheRoutedTextCarriedIt)
{
    struct Row {
        QString message;
        std::optional<QString> prefix;
        bool continued;
        QString draft;
    } const rows[] = {
        {u"  Run the tests\n"_s, std::nullopt, false, u"Run the tests"_s},
        {u"Run the tests"_s, u"Fix the build."_s, false, u"Fix the build. Run the tests"_s},
        {u" \n "_s, u"Fix the build."_s, false, u"Fix the build."_s},
        {u"Fix the build. Run the tests"_s, u"Fix the build."_s, true, u"Fix the build. Run the tests"_s},
        {u"Run the tests"_s, u""_s, false, u"Run the tests"_s},
        // Invisible and control characters from the hub never reach the draft.
        {u"Run\u200B the\ttests\u0007"_s, std::nullopt, false, u"Run the tests"_s},
        {u"\u200B"_s, std::nullopt, false, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message.toStdString());
        EXPECT_EQ(joinedVoiceDraft(row.message, row.prefix, row.continued), row.draft);
    }
}

// Leading whitespace, even U+00A0, and case are ignored, and "start a" may come first. The phrase
// must end at a word boundary, so "threads" and "threadé" fail, as does a double space inside it.
TEST(NewThreadRequest, matchesOnlyTheRequestAtTheStart)
{
    struct Row {
        QString transcript;
        bool request;
    } const rows[] = {
        {u"new thread about the release"_s, true},
        {u"   NEW THREAD"_s, true},
        {u"\u00a0\u2003Start A New Thread: release notes"_s, true},
        {u"new thread, please"_s, true},
        {u"please start a new thread"_s, false},
        {u"renew thread"_s, false},
        {u"new threads are cheap"_s, false},
        {u"new threadé"_s, false},
        {u"new  thread"_s, false},
        {QString(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.transcript.toStdString());
        EXPECT_EQ(isNewThreadRequest(row.transcript), row.request);
    }
}

}  // namespace
