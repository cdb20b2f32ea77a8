/*
 * Checks the strip that shows a thread's model, branch, runtime and pull requests as chips. Each
 * test fills a detail, hands it over with setDetail() and reads the chips back; the brand icon
 * comes separately through setBrand(). Clicking a pull request chip puts its link on the system
 * clipboard and marks the chip for a moment. The clipboard is shared by the whole process, so each
 * test that reads it first makes its own copy.
 */
#include "ThreadRowsHarness.h"

#include "speaker/MacModelIcon.h"
#include "support/WaitUntil.h"
#include "threaddetail/MacThreadContextStrip.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The number is appended to the base link, so number 43 gets a link that ends in /pr/43. Passing
// nullopt for the link makes a pull request without one.
Z5Detail::PullRequest pullRequest(qint64 number, std::optional<QString> state = std::nullopt,
                                  std::optional<QString> url = u"https://git.example/pr"_s)
{
    return {number, url ? std::optional(*url + u'/' + QString::number(number)) : std::nullopt, std::move(state)};
}

}  // namespace

TEST(MacThreadContextStrip, chipsShowWhatTheDetailHas)
{
    struct Case {
        const char* name;
        Z5Detail detail;
        QString model, branch, runtime;  // empty: no chip
        qsizetype pullRequests;
        bool shown;
    };
    // The spaces around the model and the colour codes in the branch are there to be removed: the
    // chips must read gpt-5-codex and feature/green.
    Z5Detail full;
    full.model = u" gpt-5-codex "_s;
    full.branch = u"feature/\u001B[32mgreen\u001B[0m"_s;
    full.runtimeMode = u"full-auto"_s;
    Z5Detail noBranch = full;
    noBranch.branch.reset();
    Z5Detail blankModel = full;
    blankModel.model = u"  "_s;
    blankModel.provider = u"codex"_s;
    Z5Detail noModel;
    noModel.branch = u"main"_s;
    Z5Detail onlyPullRequests;
    // Five are given because the strip shows only the first three.
    onlyPullRequests.pullRequestDetails = QList{pullRequest(1), pullRequest(2), pullRequest(3), pullRequest(4),
                                                pullRequest(5)};
    const Case cases[] = {
        {"everything", full, u"gpt-5-codex"_s, u"feature/green"_s, u"full-auto"_s, 0, true},
        {"noBranch", noBranch, u"gpt-5-codex"_s, {}, u"full-auto"_s, 0, true},
        {"blankModelTakesTheAgentsName", blankModel, u"Codex"_s, u"feature/green"_s, u"full-auto"_s, 0, true},
        {"noModelNoProvider", noModel, {}, u"main"_s, {}, 0, true},
        {"onlyPullRequestsFirstThree", onlyPullRequests, {}, {}, {}, 3, true},
        {"nothing", Z5Detail{}, {}, {}, {}, 0, false},
    };
    // One strip takes all cases in turn, so setDetail() also has to remove what the previous case
    // left. The empty detail comes last, right after one with three pull request chips.
    MacThreadContextStrip strip;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        strip.setDetail(c.detail);
        EXPECT_EQ(strip.isShown(), c.shown);
        EXPECT_EQ(shown(strip.modelChip()), !c.model.isEmpty());
        EXPECT_EQ(shown(strip.branchChip()), !c.branch.isEmpty());
        EXPECT_EQ(shown(strip.runtimeChip()), !c.runtime.isEmpty());
        EXPECT_EQ(strip.modelText()->text(), c.model);
        EXPECT_EQ(strip.branchText()->text(), c.branch);
        EXPECT_EQ(strip.runtimeText()->text(), c.runtime);
        EXPECT_EQ(strip.pullRequestChips().size(), c.pullRequests);
        if (!c.shown) {
            EXPECT_EQ(strip.sizeHint(), QSize(0, 0)) << "takes no room";
        }
    }
}

TEST(MacThreadContextStrip, pullRequestChipsReadTheirStateAndNeedALink)
{
    EXPECT_EQ(MacThreadContextStrip::pullRequestLabel(pullRequest(42, u"open"_s)), u"#42 \u00B7 open"_s);
    EXPECT_EQ(MacThreadContextStrip::pullRequestLabel(pullRequest(42)), u"#42"_s);
    EXPECT_EQ(MacThreadContextStrip::pullRequestLabel(pullRequest(42, u"\u001B[1mmerged\u001B[0m"_s)),
              u"#42 \u00B7 merged"_s);
    Z5Detail detail;
    // Number 42 has no link, so its chip is disabled and its tooltip only repeats the label. The
    // tooltip of 43 says what a click would copy.
    detail.pullRequestDetails = QList{pullRequest(42, u"open"_s, std::nullopt), pullRequest(43, u"open"_s)};
    MacThreadContextStrip strip;
    strip.setDetail(detail);
    const QList<RowButton*> chips = strip.pullRequestChips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_FALSE(chips[0]->isEnabled());
    EXPECT_EQ(chips[0]->toolTip(), u"#42 \u00B7 open"_s);
    EXPECT_TRUE(chips[1]->isEnabled());
    EXPECT_EQ(chips[1]->toolTip(), u"Copy https://git.example/pr/43"_s);
    EXPECT_EQ(chips[1]->accessibleName(), u"#43 \u00B7 open"_s);
}

TEST(MacThreadContextStrip, theBrandIconFollowsTheBrandGiven)
{
    MacThreadContextStrip strip;
    Z5Detail detail;
    detail.model = u"opus"_s;
    strip.setDetail(detail);
    // The model's name alone brings no icon; it appears only with setBrand() and goes again with
    // nullopt.
    EXPECT_EQ(strip.brandIcon(), nullptr);
    strip.setBrand(MacModelBrand::claude);
    ASSERT_NE(strip.brandIcon(), nullptr);
    EXPECT_EQ(strip.brandIcon()->brand(), MacModelBrand::claude);
    strip.resize(300, 60);
    strip.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(strip.brandIcon()->image().isNull()) << "the brand's image is drawn";
    strip.setBrand(MacModelBrand::codex);
    EXPECT_EQ(strip.brandIcon()->brand(), MacModelBrand::codex);
    strip.setBrand(std::nullopt);
    EXPECT_EQ(strip.brandIcon(), nullptr);
}

// The copied feedback moves to the chip copied last, and ends 1.5 s after the copy that set it.
TEST(MacThreadContextStrip, copyingALinkMarksItsChipForAMoment)
{
    Z5Detail detail;
    detail.pullRequestDetails = QList{pullRequest(42, u"open"_s), pullRequest(43)};
    // This link is present but empty, which is a different case from a missing one.
    detail.pullRequestDetails->append({44, u""_s, std::nullopt});
    MacThreadContextStrip strip;
    strip.setDetail(detail);
    strip.copyPullRequestLink((*detail.pullRequestDetails)[2]);
    EXPECT_EQ(strip.copiedPRNumber(), std::nullopt) << "an empty link copies nothing";
    strip.pullRequestChips()[0]->click();
    EXPECT_EQ(strip.copiedPRNumber(), 42);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"https://git.example/pr/42"_s);
    // The same pointer is read again after the second copy, so copying has to change the chips in
    // place. Rebuilding them would leave it dangling.
    auto* text = strip.pullRequestChips()[0]->findChild<TextView*>();
    EXPECT_EQ(text->text(), u"Copied PR link"_s);
    EXPECT_EQ(strip.pullRequestChips()[0]->findChild<SymbolView*>()->symbol(), u"checkmark"_s);
    // A second copy a while later: the first copy's end leaves it marked; its own ends it.
    spinUntil([] { return false; }, std::chrono::milliseconds(900));
    // The first copy was about 0.9 s ago, so its 1.5 s run out some 0.6 s from now. If that end
    // cleared the mark of 43, the elapsed time below would be near 600 ms instead of at least
    // 1350.
    strip.pullRequestChips()[1]->click();
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    EXPECT_EQ(strip.copiedPRNumber(), 43);
    EXPECT_EQ(text->text(), u"#42 \u00B7 open"_s);
    EXPECT_TRUE(waitUntil([&] { return !strip.copiedPRNumber(); }));
    // Qt's coarse timers may end up to 5 % early.
    EXPECT_GE(sinceSecond.elapsed(), MacThreadContextStrip::CopiedMilliseconds * 9 / 10);
}

TEST(MacThreadContextStrip, aCopiedLinkLosesWhatCouldRunInATerminal)
{
    Z5Detail detail;
    // The line break could make a terminal run the text after it as a command when pasted, and
    // U+202E reverses the order in which the text is shown.
    detail.pullRequestDetails = QList{Z5Detail::PullRequest{7, u"https://git.example/pr/7\n rm -rf ~\u202E"_s, {}}};
    MacThreadContextStrip strip;
    strip.setDetail(detail);
    strip.pullRequestChips()[0]->click();
    // The clipboard loses the line break and keeps the space that followed it. The tooltip turns
    // the break into a space of its own, which is why it has two there.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"https://git.example/pr/7 rm -rf ~"_s);
    EXPECT_EQ(strip.pullRequestChips()[0]->toolTip(), u"Copy https://git.example/pr/7  rm -rf ~"_s);
}
