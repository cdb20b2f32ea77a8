/*
 * Feeds a MacThreadListModel successive row lists and checks what its views would see: the rows
 * held, the signals announcing each difference, and the data and flags of single indexes. The
 * helpers build cards whose thread serves as the row's key, so a list of short names is enough to
 * describe a whole state. Rows go in through setRows when a test is about the differences, and
 * through showRows when the model has to work out machine, badge and subtitle itself. State
 * carries over between calls on one model, so the order of the steps within a test matters.
 */
#include "threadlist/MacThreadListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An empty label counts as not given and becomes "Title " plus the thread, so card("t1") is
// labelled "Title t1". The origin is the same throughout, which leaves the thread to tell rows
// apart.
SessionCard card(const QString& thread, const QString& label = {})
{
    SessionCard made;
    made.origin = u"studio"_s;
    made.thread = thread;
    made.label = label.isEmpty() ? u"Title "_s + thread : label;
    return made;
}

// The three empty arguments are the machine record, the pending badge and the subtitle, so these
// rows differ by card alone.
QList<MacThreadRow> rowsOf(const QStringList& threads)
{
    QList<MacThreadRow> rows;
    for (const QString& thread : threads)
        rows.append(MacThreadRow::make(card(thread), std::nullopt, std::nullopt, std::nullopt));
    return rows;
}

QStringList threadsIn(const MacThreadListModel& model)
{
    QStringList threads;
    for (const MacThreadRow& row : model.rows())
        threads.append(row.session.thread);
    return threads;
}

}  // namespace

TEST(MacThreadListModel, keyedUpdatesKeepIdentityUnderTheTester)
{
    MacThreadListModel model;
    // In Fatal mode the tester aborts the run as soon as the model's signals and its contents
    // disagree, so a wrong row range fails here even where no expectation below looks at it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // A reorder is counted through layoutChanged, so moving several rows in one update still
    // counts as one.
    QSignalSpy moved(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    model.setRows(rowsOf({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}));
    // Five new rows side by side form one run, and a run is one rowsInserted signal.
    ASSERT_EQ(inserted.size(), 1);
    // Taken at rows 1, 3 and 4 of the first list and kept through the steps, so they stay right
    // only if the model updates persistent indexes as rows shift.
    const QPersistentModelIndex b = model.index(1);
    const QPersistentModelIndex d = model.index(3);
    const QPersistentModelIndex e = model.index(4);

    // The numbers count signals, which means runs of neighbouring rows and not single rows.
    struct Step {
        const char* name;
        QStringList threads;
        int removals;
        int moves;
        int insertions;
    };
    // Each step starts from the list the one before it left. From a b c d e, dropping a and c
    // takes two removals because b stands between them. In "allAtOnce" the list e x b y z d loses
    // the runs "e x" and "y z", the remaining b d becomes d b in one move, and n goes in as one
    // insertion: 2, 1, 1.
    const Step steps[] = {
        {"removeTwoRuns", {u"b"_s, u"d"_s, u"e"_s}, 2, 0, 0},
        {"insertAround", {u"x"_s, u"b"_s, u"y"_s, u"z"_s, u"d"_s, u"e"_s}, 0, 0, 2},
        {"reorder", {u"e"_s, u"x"_s, u"b"_s, u"y"_s, u"z"_s, u"d"_s}, 0, 1, 0},
        {"allAtOnce", {u"d"_s, u"n"_s, u"b"_s}, 2, 1, 1},
        {"unchanged", {u"d"_s, u"n"_s, u"b"_s}, 0, 0, 0},
        {"empty", {}, 1, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Cleared so that each step is counted alone. The reset spy is left running, because its
        // total is checked after the loop.
        removed.clear();
        inserted.clear();
        moved.clear();
        model.setRows(rowsOf(step.threads));
        EXPECT_EQ(threadsIn(model), step.threads);
        EXPECT_EQ(removed.size(), step.removals);
        EXPECT_EQ(moved.size(), step.moves);
        EXPECT_EQ(inserted.size(), step.insertions);
        // A kept row's persistent index follows it wherever it went.
        for (const QPersistentModelIndex& kept : {b, d, e}) {
            // An index turns invalid once its row is removed: e goes in "allAtOnce", b and d in
            // "empty". Looking up the row of an invalid index would ask for row -1.
            if (kept.isValid()) {
                EXPECT_TRUE(step.threads.contains(model.row(kept.row()).session.thread));
            }
        }
        // The check above accepts any thread of the step, so this one pins b exactly. Its row goes
        // from 0 to 1 when x is put before it and to 2 when e moves to the front.
        if (step.threads.contains(u"b"_s)) {
            EXPECT_EQ(model.row(b.row()).session.thread, u"b"_s);
        }
    }
    EXPECT_EQ(resets.size(), 0);
    // The last step removed b's row, and a persistent index must not outlive its row.
    EXPECT_FALSE(b.isValid());

    // A change scattered over many runs is one reset.
    QStringList many;
    for (int index = 0; index < 60; ++index)
        many.append(u"m%1"_s.arg(index));
    // Sixty rows into an empty model are one run, so this call must not reset; the count of one
    // below belongs to the next call.
    model.setRows(rowsOf(many));
    QStringList everyOther;
    // Keeping m0, m2, m4 and so on removes thirty single rows, none next to another, which makes
    // thirty separate runs.
    for (int index = 0; index < 60; index += 2)
        everyOther.append(many[index]);
    model.setRows(rowsOf(everyOther));
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(threadsIn(model), everyOther);

    // A row whose content changed is announced, alone.
    model.setRows(rowsOf({u"a"_s, u"b"_s, u"c"_s}));
    // The update just made replaced other rows, so the spy is emptied before the change under
    // test.
    changed.clear();
    // Same threads in the same order, so nothing is removed, moved or inserted, and the pin on b
    // is the sole difference.
    QList<MacThreadRow> pinned = rowsOf({u"a"_s, u"b"_s, u"c"_s});
    SessionCard b2 = card(u"b"_s);
    b2.pinned = true;
    pinned[1] = MacThreadRow::make(b2, std::nullopt, std::nullopt, std::nullopt);
    model.setRows(pinned);
    ASSERT_EQ(changed.size(), 1);
    // The first two arguments of dataChanged are the top left and bottom right index; both at row
    // 1 means the range covers b and no neighbour.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_TRUE(model.row(1).session.pinned);
}

TEST(MacThreadListModel, rowsShowWhatTheRowNeedsForAccessibility)
{
    MacThreadListModel model;
    SessionCard locked = card(u"t1"_s);
    // Unreadable and without a route, the card has no way to open, which is what takes the enabled
    // flag from its row below.
    locked.readable = false;
    locked.agent = u"codex"_s;
    model.setRows({MacThreadRow::make(locked, std::nullopt, std::nullopt, std::nullopt),
                   MacThreadRow::make(card(u"t2"_s), std::nullopt, std::nullopt, std::nullopt)});
    const QModelIndex first = model.index(0);
    // The agent follows the title after a comma. The card names no machine, so no machine is read
    // out.
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(), u"Title t1, codex"_s);
    EXPECT_EQ(first.data(Qt::AccessibleDescriptionRole).toString(), u"History unavailable"_s);
    EXPECT_EQ(first.data(Qt::ToolTipRole).toString(), u"Title t1"_s);
    EXPECT_EQ(first.data(MacThreadListModel::IdentifierRole).toString(), u"thread-row"_s);
    EXPECT_FALSE(first.flags().testFlag(Qt::ItemIsEnabled));  // cannot open: no route, not readable
    EXPECT_TRUE(model.index(1).flags().testFlag(Qt::ItemIsEnabled));
}

TEST(MacThreadListModel, showRowsGivesMachineAttentionAndSubtitleAsTheWholeListWould)
{
    // Look-alikes by title and caption, some differing in case, canonical form or compatibility form.
    QList<SessionCard> display;
    // Neighbours pair up: the first two differ in case, the next two in composed against combining
    // accent, then a ligature against plain letters, and last a sharp s against SS. "Unique" at
    // index 6 has no partner.
    const QStringList titles = {u"Fix build"_s, u"FIX BUILD"_s, u"Caf\u00E9"_s, u"Cafe\u0301"_s, u"\uFB01le"_s,
                                u"file"_s,      u"Unique"_s,    u"Stra\u00DFe"_s, u"STRASSE"_s};
    for (qsizetype index = 0; index < titles.size(); ++index)
        display.append(card(u"thread-%1"_s.arg(index), titles[index]));
    // Shares its title with row 0 but comes from another origin. As the tenth card it is left out
    // of the visible nine, so it counts for subtitles without having a row.
    SessionCard elsewhere = card(u"thread-x"_s, u"Fix build"_s);
    elsewhere.origin = u"laptop"_s;
    display.append(elsewhere);

    MachineInfo studio;
    studio.origin = u"studio"_s;
    studio.name = u"Studio"_s;
    // A second record for the same origin, placed after the first in the list handed over, to show
    // which of the two wins.
    MachineInfo shadow = studio;
    shadow.name = u"Second record"_s;
    const QList<SessionCard> visible = display.mid(0, 9);
    const auto label = [](const SessionCard& made) {
        return made.thread == u"thread-0"_s ? std::optional(u"Approval"_s) : std::nullopt;
    };
    MacThreadListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.showRows(visible, display, {studio, shadow}, label);
    const QList<MacThreadRow> rows = model.rows();
    ASSERT_EQ(rows.size(), visible.size());
    for (qsizetype index = 0; index < rows.size(); ++index) {
        SCOPED_TRACE(index);
        // The card's own method, run against the whole display list, is the reference. Comparing
        // with the visible cards alone would miss the one that has no row.
        EXPECT_EQ(rows[index].subtitle, visible[index].disambiguatingSubtitle(display));
        EXPECT_EQ(rows[index].machine->name, u"Studio"_s);  // the first record of the origin
    }
    EXPECT_EQ(rows[0].pendingBadge, u"Approval"_s);
    EXPECT_FALSE(rows[1].pendingBadge);
    // Two fixed results beside the comparison, which would also hold if subtitles were missing
    // everywhere: row 0 has look-alikes, row 6 has none.
    EXPECT_TRUE(rows[0].subtitle.has_value());
    EXPECT_FALSE(rows[6].subtitle.has_value());

    // Shown again with a look-alike gone from the display rows: its twin loses its subtitle, and a
    // changed label reaches its row.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const QList<SessionCard> fewer = display.mid(1);
    model.showRows(visible.mid(1), fewer, {studio}, [](const SessionCard& made) {
        return made.thread == u"thread-2"_s ? std::optional(u"Needs you"_s) : std::nullopt;
    });
    // Thread-0 is gone from both lists, so eight rows remain and each moved up by one; row 1 below
    // is thread-2.
    ASSERT_EQ(model.rowCount(), 8);
    for (int index = 0; index < model.rowCount(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(model.row(index).subtitle, model.row(index).session.disambiguatingSubtitle(fewer));
    }
    EXPECT_EQ(model.row(1).pendingBadge, u"Needs you"_s);
    EXPECT_FALSE(changed.isEmpty());
}
