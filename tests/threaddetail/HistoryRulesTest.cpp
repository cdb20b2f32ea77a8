/*
 * Checks the rules behind a thread's history: which messages start unfolded, how the agent is
 * labelled, how turns are counted, which card a delegated task opens as, and when the scroll
 * position counts as the bottom. The rules are called directly on small hand-made values, most of
 * them as tables of named cases. The scroll watcher is also run against a real scroll bar, because
 * there the order of the signals matters.
 */
#include "threaddetail/HistoryRules.h"
#include "threaddetail/MacThreadScrollWatcher.h"

#include <QScrollBar>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

ThreadMessage message(const QString& id, bool hasShort = true, bool fromUser = false)
{
    ThreadMessage made;
    made.id = id;
    made.fromUser = fromUser;
    made.text = u"long"_s;
    if (hasShort)
        made.shortText = u"short…"_s;
    return made;
}

TEST(HistoryRules, theLastThreeStartOpenAndTheUsersChoicesHold)
{
    struct Case {
        const char* name;
        qsizetype index;
        qsizetype count;
        bool hasShort;
        QStringList expanded;
        QStringList collapsed;
        bool open;
    };
    // A message starts open from index count - 3 on: with 10 messages, 7 is open and 6 is folded.
    // The user's choice beats the position both ways, so an opened message stays open once newer
    // ones push it back. A message without a short form has nothing to fold to and ignores even a
    // recorded collapse.
    const Case cases[] = {
        {"olderFolded", 6, 10, true, {}, {}, false},
        {"lastThreeOpen", 7, 10, true, {}, {}, true},
        {"fewerThanThreeAllOpen", 0, 2, true, {}, {}, true},
        {"withoutShortAlwaysOpen", 0, 10, false, {}, {u"m"_s}, true},
        {"openedStaysOpenWhenOlder", 0, 13, true, {u"m"_s}, {}, true},
        {"foldedStaysFoldedAmongTheLast", 12, 13, true, {}, {u"m"_s}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryRules::Expansion expansion;
        for (const QString& id : c.expanded)
            expansion.expanded.insert(id);
        for (const QString& id : c.collapsed)
            expansion.collapsed.insert(id);
        EXPECT_EQ(expansion.isExpanded(message(u"m"_s, c.hasShort), c.index, c.count), c.open);
    }
}

TEST(HistoryRules, aToggleFlipsWhatWasShownAndKeepsAnIdInOneSet)
{
    HistoryRules::Expansion expansion;
    // The second argument is whether the message is shown open at that moment. The sets alone
    // can't tell, since a message in neither of them may be open through its position.
    expansion.toggle(u"a"_s, false);
    EXPECT_TRUE(expansion.expanded.contains(u"a"_s));
    expansion.toggle(u"a"_s, true);
    EXPECT_FALSE(expansion.expanded.contains(u"a"_s));
    EXPECT_TRUE(expansion.collapsed.contains(u"a"_s));
}

TEST(HistoryRules, agentLabels)
{
    struct Case {
        const char* name;
        std::optional<QString> agent;
        std::optional<QString> model;
        std::optional<QString> detailModel;
        std::optional<QString> label;
    };
    // The detail's model goes before the card's unless it is blank after trimming. A model that
    // equals the agent apart from case is dropped, so "Codex" with "codex" reads "Codex" once.
    const Case cases[] = {
        {"agentAndModel", u"claude"_s, u"claude-sonnet"_s, {}, u"Claude \u00B7 claude-sonnet"_s},
        {"sameIgnoringCase", u"Codex"_s, u"codex"_s, {}, u"Codex"_s},
        {"modelTrimmed", {}, u"  gpt-5  "_s, {}, u"gpt-5"_s},
        {"nothing", {}, {}, {}, std::nullopt},
        {"detailModelFirst", u"claude"_s, u"old"_s, u" opus "_s, u"Claude \u00B7 opus"_s},
        {"blankDetailModelFallsBack", u"claude"_s, u"sonnet"_s, u"  "_s, u"Claude \u00B7 sonnet"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionCard card;
        card.agent = c.agent;
        card.model = c.model;
        std::optional<Z5Detail> detail;
        if (c.detailModel) {
            detail.emplace();
            detail->model = c.detailModel;
        }
        EXPECT_EQ(HistoryRules::agentLabel(card, detail), c.label);
    }
}

TEST(HistoryRules, turnsCountRunsElseTheAgentsMessages)
{
    // Without runs or delegates the agent's messages are counted: three here, as the user's own is
    // left out.
    EXPECT_EQ(HistoryRules::turns({message(u"a"_s), message(u"b"_s), message(u"c"_s), message(u"u"_s, true, true)}, {}),
              3);
    QList<ThreadMessage> runs{message(u"a"_s), message(u"b"_s), message(u"c"_s)};
    const auto run = [](const QString& id) {
        ThreadRun made;
        made.id = id;
        return made;
    };
    runs[0].run = run(u"r1"_s);
    runs[1].run = run(u"r1"_s);
    runs[2].run = run(u"r2"_s);
    ThreadDelegate delegate;
    delegate.run = u"r3"_s;
    ThreadDelegate runless;
    runless.run = u""_s;
    // With runs, distinct ids are counted across messages and delegates: r1 (twice), r2 and the
    // delegate's r3 make 3. The empty run id adds nothing.
    EXPECT_EQ(HistoryRules::turns(runs, {delegate, runless}), 3);
}

TEST(HistoryRules, aDelegateOpensAsItsOwnCard)
{
    SessionCard parent;
    parent.origin = u"studio"_s;
    parent.thread = u"t1"_s;
    parent.agent = u"codex"_s;
    parent.machine = u"Studio"_s;
    parent.online = true;

    ThreadDelegate none;
    // A delegate without a thread has nothing to open, so there is no card.
    EXPECT_FALSE(HistoryRules::delegateCard(none, parent));

    ThreadDelegate owned;
    owned.thread = u"sub-1"_s;
    owned.origin = u"app_owned"_s;
    // The origin "app_owned" stands for the parent's own, so the card gets "studio". Without a
    // title the thread id is the label, and agent and machine come from the parent.
    const SessionCard untitled = *HistoryRules::delegateCard(owned, parent);
    EXPECT_EQ(untitled.origin, u"studio"_s);
    EXPECT_EQ(untitled.label, u"sub-1"_s);
    EXPECT_EQ(untitled.agent, u"codex"_s);
    EXPECT_EQ(untitled.machine, u"Studio"_s);
    EXPECT_EQ(untitled.route, u"z5"_s);
    EXPECT_EQ(untitled.online, true);
    EXPECT_TRUE(untitled.readable);

    ThreadDelegate remote = owned;
    remote.origin = u"laptop"_s;
    remote.title = QString(300, u'x') + u"\u200B"_s;
    remote.provider = u"claude"_s;
    remote.remoteChild = ThreadDelegate::RemoteChild{u"e"_s, u"c"_s, std::nullopt, u"Cloud box"_s};
    // Values the delegate brings itself win over the parent's: its origin, its provider as the
    // agent, and the remote child's name as the machine. The title is cut to 256 characters.
    const SessionCard titled = *HistoryRules::delegateCard(remote, parent);
    EXPECT_EQ(titled.origin, u"laptop"_s);
    EXPECT_EQ(titled.label, QString(256, u'x'));
    EXPECT_EQ(titled.agent, u"claude"_s);
    EXPECT_EQ(titled.machine, u"Cloud box"_s);
}

TEST(MacThreadScrollWatcher, atTheBottomWithin24Points)
{
    struct Case {
        const char* name;
        int value;
        int maximum;
        bool atBottom;
    };
    const Case cases[] = {
        {"nothingToScroll", 0, 0, true},
        {"exactly24Above", 476, 500, true},
        {"25Above", 475, 500, false},
        {"atTheEnd", 500, 500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacThreadScrollWatcher::isAtBottom(c.value, c.maximum), c.atBottom);
    }

    // The watcher starts out counting as at the bottom, so the first range change is heard as
    // false. 480 of 500 is 20 above the end and flips it to true. The last range change also pulls
    // the value from 100 down to 50, yet the two changes together are heard as one flip.
    QScrollBar bar(Qt::Vertical);
    MacThreadScrollWatcher watcher(&bar);
    QList<bool> heard;
    QObject::connect(&watcher, &MacThreadScrollWatcher::atBottomChanged, [&heard](bool at) { heard.append(at); });
    bar.setRange(0, 500);  // still at 0: away from the bottom
    bar.setValue(480);
    bar.setValue(490);  // no flip: nothing heard
    bar.setValue(100);
    bar.setRange(0, 50);  // the document shrank under the position
    EXPECT_EQ(heard, (QList<bool>{false, true, false, true}));
}

}  // namespace
