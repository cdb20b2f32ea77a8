/*
 * Runs a table of thread problems through problemMessage and offersRetry and through the banner
 * widget, so that the sentence and retry button on screen agree with what those two functions
 * return.
 */
#include "ThreadRowsHarness.h"

#include "design/MacButton.h"
#include "threaddetail/MacThreadProblem.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Every problem says what went wrong in one sentence; reading again is offered where it can help.
TEST(MacThreadProblem, eachProblemShowsItsMessageAndOffersRetryWhereItCanHelp)
{
    using Kind = ThreadProblem::Kind;
    struct Case {
        const char* name;
        ThreadProblem problem;
        QString message;
        bool retry;
    };
    const Case cases[] = {
        {"failedWithoutMessage", ThreadProblem::failed(std::nullopt), u"Couldn't read that thread."_s, true},
        {"failedWithMessageShownAsItCame", ThreadProblem::failed(u"Disk full"_s), u"Disk full"_s, true},
        {"gone", ThreadProblem::of(Kind::gone), u"That session has ended."_s, false},
        {"noAnswer", ThreadProblem::of(Kind::noAnswer), u"That machine didn't answer."_s, true},
        {"unreachable", ThreadProblem::of(Kind::unreachable), u"Can't reach your Corvane."_s, true},
        {"unauthorized", ThreadProblem::of(Kind::unauthorized), u"This Mac needs pairing again."_s, false},
    };
    // The banner starts on gone, which has no retry, so the button must appear for the first case,
    // go for the third, return for the fourth and go again for the sixth.
    MacThreadProblem banner(ThreadProblem::of(Kind::gone), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(problemMessage(c.problem), c.message);
        EXPECT_EQ(offersRetry(c.problem), c.retry);
        // One banner fed each problem in turn, as the holder does.
        banner.setProblem(c.problem);
        EXPECT_EQ(banner.messageText()->text(), c.message);
        // The banner is never put on screen, where isVisible() would be false for its children;
        // shown() reads only the button's own hidden flag.
        EXPECT_EQ(shown(banner.retryButton()), c.retry);
        EXPECT_EQ(banner.accessibleName(), c.message);
    }
}
