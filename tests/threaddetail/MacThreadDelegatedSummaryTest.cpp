/*
 * Checks how a thread's subagents and recent activity are summarised, first through free functions
 * that turn statuses, counts and events into text, then through the widget that shows them. The
 * rule tests pass plain values and compare the results, so they need no widget. The widget tests
 * feed in delegates, turns or events, then read back labels, rows and tooltips, and click to see
 * what is signalled. The last test puts the widget on a page, because whether it animates depends
 * on an environment value written to that page beforehand.
 */
#include "ThreadRowsHarness.h"

#include "support/EqualAdvances.h"
#include "threaddetail/DelegatedSummaryRules.h"
#include "threaddetail/MacThreadDelegatedSummary.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Leaves role, provider and origin at their defaults for a test to fill in. Without a thread
// argument the delegate has nothing to open, which the row tests rely on.
ThreadDelegate delegate(const QString& title, std::optional<QString> status, std::optional<QString> thread = std::nullopt)
{
    ThreadDelegate made;
    made.title = title;
    made.status = std::move(status);
    made.thread = std::move(thread);
    return made;
}

// Sets just the type and the text; the title, status and time stay absent.
Z5Detail::Event event(const QString& text)
{
    return {u"command_execution"_s, text, std::nullopt, std::nullopt, std::nullopt};
}

}  // namespace

TEST(DelegatedSummaryRules, bucketsCountsAndLabels)
{
    struct Case {
        const char* name;
        std::optional<QString> status;
        DelegateBucket bucket;
        QString label;
    };
    // Matching ignores case, so RUNNING and in_progress share one bucket and one label. A status
    // outside the known groups keeps its own wording, with terminal colour codes stripped, and an
    // absent status gives an empty label.
    const Case cases[] = {
        {"runningInCapitals", u"RUNNING"_s, DelegateBucket::active, u"Active"_s},
        {"inProgress", u"in_progress"_s, DelegateBucket::active, u"Active"_s},
        {"succeeded", u"succeeded"_s, DelegateBucket::done, u"Done"_s},
        {"canceledAmerican", u"Canceled"_s, DelegateBucket::failed, u"Failed"_s},
        {"queuedAsReceived", u"Queued"_s, DelegateBucket::other, u"Queued"_s},
        {"otherCleaned", u"\u001B[33mwaiting\u001B[0m"_s, DelegateBucket::other, u"waiting"_s},
        {"absent", std::nullopt, DelegateBucket::other, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(delegateBucket(c.status), c.bucket);
        EXPECT_EQ(delegateStatusLabel(c.status), c.label);
    }
    const QList<ThreadDelegate> all{delegate(u"a"_s, u"working"_s), delegate(u"b"_s, u"done"_s),
                                    delegate(u"c"_s, u"error"_s), delegate(u"d"_s, u"queued"_s),
                                    delegate(u"e"_s, u"Active"_s)};
    // Of the five delegates, working and Active make two active, done makes one and error makes
    // one. The queued one falls in the other bucket, which has no count, so the counts add up to
    // four.
    EXPECT_EQ(delegateStatusCounts(all), (DelegateStatusCounts{2, 1, 1}));
}

TEST(DelegatedSummaryRules, countLine)
{
    // Zero turns drop the turn part together with its dot, and each noun takes its plural by its
    // own number.
    EXPECT_EQ(delegateSummaryText(1, 0), u"1 subagent"_s);
    EXPECT_EQ(delegateSummaryText(2, 1), u"2 subagents \u00B7 1 turn"_s);
    EXPECT_EQ(delegateSummaryText(3, 7), u"3 subagents \u00B7 7 turns"_s);
}

TEST(DelegatedSummaryRules, detailLine)
{
    struct Case {
        const char* name;
        ThreadDelegate delegate;
        QString line;
    };
    // The role differs from the title only in case, so showing it would repeat the title and the
    // line stays empty.
    ThreadDelegate roleRepeatsTitle = delegate(u"Reviewer"_s, std::nullopt);
    roleRepeatsTitle.role = u"reviewer"_s;
    ThreadDelegate everything = delegate(u"Fix the build"_s, std::nullopt);
    everything.role = u"builder"_s;
    everything.provider = u"claude"_s;
    everything.origin = u"studio"_s;
    // Copied with the origin still set to studio, so the expected line shows that the remote label
    // takes the origin's place and isn't added after it.
    ThreadDelegate remote = everything;
    remote.remoteChild = ThreadDelegate::RemoteChild{u"env"_s, u"t9"_s, std::nullopt, u"cloud \u001B[2mbox\u001B[0m"_s};
    ThreadDelegate localOrigin = delegate(u"x"_s, std::nullopt);
    localOrigin.origin = u"app_owned"_s;
    ThreadDelegate nativeOrigin = delegate(u"x"_s, std::nullopt);
    nativeOrigin.origin = u"provider_native"_s;
    ThreadDelegate unknownProvider = delegate(u"x"_s, std::nullopt);
    // Holds a zero-width space. Cleaning removes it and the first letter is raised, which gives
    // Myagent.
    unknownProvider.provider = u"my\u200Bagent"_s;
    const Case cases[] = {
        {"roleEqualToTitleIgnoringCase", roleRepeatsTitle, QString()},
        {"roleProviderOrigin", everything, u"builder \u00B7 Claude \u00B7 studio"_s},
        {"remoteLabelReplacesOrigin", remote, u"builder \u00B7 Claude \u00B7 cloud box"_s},
        {"appOwnedLeftOut", localOrigin, QString()},
        {"providerNativeLeftOut", nativeOrigin, QString()},
        {"providerCleaned", unknownProvider, u"Myagent"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(delegateDetailLine(c.delegate), c.line);
    }
}

TEST(DelegatedSummaryRules, activityRows)
{
    EXPECT_EQ(activitySymbolName(u"Command_Execution"_s), u"terminal"_s);
    EXPECT_EQ(activitySymbolName(u"file_change"_s), u"doc.text"_s);
    EXPECT_EQ(activitySymbolName(u"subagent"_s), u"square.stack.3d.up"_s);
    EXPECT_EQ(activitySymbolName(std::nullopt), u"bolt"_s);
    // The main text is the first one present of text, title and type. Present is what counts, not
    // filled: an empty text still stops the search before the title.
    EXPECT_EQ(activityMainText({u"x"_s, u"\u001B[32mok\u001B[0m"_s, u"title"_s, {}, {}}), u"ok"_s);
    EXPECT_EQ(activityMainText({u"x"_s, u""_s, u"title"_s, {}, {}}), QString()) << "a present empty text wins";
    EXPECT_EQ(activityMainText({u"x"_s, std::nullopt, u"title"_s, {}, {}}), u"title"_s);
    EXPECT_EQ(activityMainText({u"x"_s, std::nullopt, std::nullopt, {}, {}}), u"x"_s);
    EXPECT_EQ(activityMetaLine({{}, {}, {}, u"done"_s, Z5Timestamp{u"10:02"_s}}), u"done \u00B7 10:02"_s);
    // An empty status is skipped with its dot, so the line doesn't start with a separator.
    EXPECT_EQ(activityMetaLine({{}, {}, {}, u""_s, Z5Timestamp{u"10:02"_s}}), u"10:02"_s);
    QList<Z5Detail::Event> thirty;
    for (int i = 0; i < 30; ++i)
        thirty.append(event(QString::number(i)));
    // Of events 0 to 29 the last twelve are kept in their order: 30 - 12 = 18 is the first and 29
    // the last.
    const QList<Z5Detail::Event> shown = shownActivity(thirty);
    ASSERT_EQ(shown.size(), 12);
    EXPECT_EQ(shown.first().text, u"18"_s);
    EXPECT_EQ(shown.last().text, u"29"_s);
}

TEST(MacThreadDelegatedSummary, headerPillsAndRows)
{
    MacThreadDelegatedSummary summary;
    // The middle delegate has neither title nor thread, so it covers both the fallback name and
    // the row that can't be opened.
    summary.setDelegates({delegate(u"Write tests"_s, u"RUNNING"_s, u"t1"_s), delegate(u""_s, u"queued"_s),
                          delegate(u"Lint"_s, u"failed"_s, u"t3"_s)});
    summary.setTurns(1);
    summary.setExpanded(true);
    EXPECT_EQ(summary.countLine()->text(), u"3 subagents \u00B7 1 turn"_s);
    QStringList pills;
    for (const QWidget* pill : summary.pills())
        pills << pill->accessibleName();
    // Three delegates give two pills: queued belongs to no counted bucket, and a count of zero,
    // here done, gets no pill.
    EXPECT_EQ(pills, (QStringList{u"1 active"_s, u"1 failed"_s}));
    EXPECT_FALSE(shown(summary.activityList()->parentWidget())) << "no activity, no section";
    EXPECT_FALSE(shown(summary.sectionSeparator()));
    // Without a way to open threads, no row is a button.
    for (const RowButton* row : summary.delegateRows()) {
        EXPECT_FALSE(row->acts());
        EXPECT_TRUE(row->objectName().isEmpty());
    }
    EXPECT_EQ(summary.delegateRows()[0]->toolTip(), u"Write tests"_s);
    summary.setCanOpenDelegates(true);
    QSignalSpy open(&summary, &MacThreadDelegatedSummary::openDelegateRequested);
    // Fetched after the switch, so the checks hold whether the rows were updated in place or built
    // anew.
    const QList<RowButton*> rows = summary.delegateRows();
    EXPECT_TRUE(rows[0]->acts());
    EXPECT_EQ(rows[0]->objectName(), u"delegate-row-t1"_s);
    EXPECT_EQ(rows[0]->toolTip(), u"Open subagent thread: Write tests"_s);
    EXPECT_FALSE(rows[1]->acts()) << "a delegate without a thread";
    EXPECT_EQ(rows[1]->toolTip(), u"Delegated task"_s);
    // This click must signal nothing. The single signal counted below comes from the third row and
    // carries its thread, t3.
    rows[1]->click();
    rows[2]->click();
    ASSERT_EQ(open.count(), 1);
    EXPECT_EQ(open.first().first().value<ThreadDelegate>().thread, u"t3"_s);
}

TEST(MacThreadDelegatedSummary, theActivitySectionCountsAllAndListsTheLast12)
{
    MacThreadDelegatedSummary summary;
    QList<Z5Detail::Event> thirty;
    for (int i = 0; i < 30; ++i)
        thirty.append(event(QString::number(i)));
    // Spelled with capitals on purpose. The symbol lookup ignores case, but the monospaced font
    // needs the exact lower-case type, so this row keeps the ordinary font.
    thirty[29].type = u"Command_Execution"_s;
    summary.setActivity(thirty);
    summary.setActivityExpanded(true);
    EXPECT_EQ(summary.activityCount()->text(), u"30"_s);
    EXPECT_FALSE(shown(summary.delegatesList()->parentWidget()));
    EXPECT_FALSE(shown(summary.sectionSeparator())) << "activity alone has no separator above it";
    int rows = 0;
    // Counts visible rows, so a hidden row in the list would not add to the twelve.
    for (const QWidget* row : summary.activityRows())
        rows += shown(row) ? 1 : 0;
    EXPECT_EQ(rows, 12);
    auto* last = summary.activityRows()[11]->findChildren<TextView*>().first();
    EXPECT_EQ(last->text(), u"29"_s);
    EXPECT_FALSE(hasEqualAdvances(last->font())) << "only the exact type is shown monospaced";
}

// A tap flips the flag and tells the holder; it animates unless low resource or reduced motion.
TEST(MacThreadDelegatedSummary, togglingAnimatesOnlyWhereMotionIsWelcome)
{
    for (const bool lowResource : {false, true}) {
        SCOPED_TRACE(lowResource ? "lowResource" : "animated");
        RowsPage page;
        // Written before the widget joins the page, so the value is already in place when the
        // header is clicked.
        MacEnvironment::write<MacLowResourceKey>(&page, lowResource);
        auto* summary = page.hold(new MacThreadDelegatedSummary);
        summary->setDelegates({delegate(u"Write tests"_s, u"running"_s)});
        page.show();
        QSignalSpy expanded(summary, &MacThreadDelegatedSummary::expandedChanged);
        summary->delegatesHeader()->click();
        ASSERT_EQ(expanded.count(), 1);
        EXPECT_TRUE(expanded.first().first().toBool());
        EXPECT_TRUE(summary->isExpanded());
        // Read straight after the click, while an animation would still be under way. The flag,
        // the signal and the visible list must have changed by then in both modes.
        EXPECT_EQ(summary->isAnimating(), !lowResource);
        EXPECT_TRUE(shown(summary->delegatesList()));
        EXPECT_EQ(summary->delegatesHeader()->accessibleDescription(), u"Expanded"_s);
    }
}
