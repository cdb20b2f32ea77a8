/*
 * Turns session cards into list rows and takes the model from its present rows to the next ones
 * with signals that fit the change. showRows() builds the target list, keeping rows whose inputs
 * are equal, and setRows() either resets or runs four passes in a fixed order: remove, reorder,
 * insert, update. Provided identities repeat in neither list, each pass prepares the next: first
 * only wanted rows are left, then they stand in target order, then both lists line up index by
 * index. Subtitles are cached together with the full list they were worked out from.
 */
#include "threadlist/MacThreadListModel.h"

#include <QHash>
#include <QSet>

#include <unicode/unorm2.h>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

// A text folded for compatibility and case. Texts that are equal ignoring case and canonical form
// fold alike, so cards that may share a title fall into one group.
QString caselessKey(const QString& text)
{
    // ASCII text folds to its lower case and nothing else.
    if (std::ranges::all_of(text, [](QChar c) { return c.unicode() < 0x80; }))
        return text.toLower();
    // This folding also expands letters: "Straße" becomes "strasse", the same key that "STRASSE"
    // gets on the ASCII path above.
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* fold = unorm2_getNFKCCasefoldInstance(&status);
    if (U_FAILURE(status))
        return text.toCaseFolded();
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    // Folding can lengthen a text, so the buffer has three units for each source unit and 8 spare:
    // 10 units get room for 38.
    QString folded(text.size() * 3 + 8, Qt::Uninitialized);
    const int32_t length = unorm2_normalize(fold, source, int32_t(text.size()),
                                            reinterpret_cast<UChar*>(folded.data()), int32_t(folded.size()), &status);
    // A result too long for the buffer also counts as a failure, so such a text gets the plain
    // case folding instead of a cut-off key.
    if (U_FAILURE(status))
        return text.toCaseFolded();
    folded.truncate(length);
    return folded;
}

QString lookAlikeKey(const SessionCard& card)
{
    // The separator keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would
    // give the same key.
    return caselessKey(card.displayName()) + QChar(0x1F) + caselessKey(card.agentMachineCaption());
}

QString idOf(const MacThreadRow& row)
{
    return row.session.id();
}

}  // namespace

const QHash<QString, QString>& MacThreadListModel::subtitlesAmong(const QList<SessionCard>& display)
{
    // The whole list is compared, so any changed card in it renews all subtitles. The result is a
    // reference to the member, which the next call with another list rewrites.
    if (display == m_subtitledRows)
        return m_subtitles;
    m_subtitledRows = display;
    m_subtitles.clear();
    // Only cards that share a group with another have a subtitle, worked out against their group
    // alone: that keeps a long list linear.
    QHash<QString, QList<SessionCard>> groups;
    for (const SessionCard& card : display)
        groups[lookAlikeKey(card)].append(card);
    for (const QList<SessionCard>& group : std::as_const(groups)) {
        if (group.size() < 2)
            continue;
        for (const SessionCard& card : group) {
            if (std::optional<QString> subtitle = card.disambiguatingSubtitle(group))
                m_subtitles.insert(card.id(), *subtitle);
        }
    }
    return m_subtitles;
}

void MacThreadListModel::showRows(const QList<SessionCard>& visible, const QList<SessionCard>& display,
                                  const QList<MachineInfo>& machines, const AttentionLabel& attentionLabel)
{
    const QHash<QString, QString>& subtitles = subtitlesAmong(display);
    QHash<QString, qsizetype> machineOf;
    // Going backwards lets the first machine of an origin win, because insert() replaces an
    // earlier entry: for origins A, B, A the entry for A is first 2, then 0.
    for (qsizetype index = machines.size() - 1; index >= 0; --index)
        machineOf.insert(machines[index].origin, index);
    QHash<QString, qsizetype> shown;
    // These indexes point into m_rows, which stays untouched until setRows() at the end.
    for (qsizetype index = 0; index < m_rows.size(); ++index)
        shown.insert(idOf(m_rows[index]), index);

    QList<MacThreadRow> rows;
    rows.reserve(visible.size());
    for (const SessionCard& card : visible) {
        const QString id = card.id();
        std::optional<MachineInfo> machine =
            machineOf.contains(card.origin) ? std::optional(machines[machineOf.value(card.origin)]) : std::nullopt;
        // An empty function is allowed and means no badge for any row.
        std::optional<QString> badge = attentionLabel ? attentionLabel(card) : std::nullopt;
        std::optional<QString> subtitle = subtitles.contains(id) ? std::optional(subtitles.value(id)) : std::nullopt;
        const auto before = shown.constFind(id);
        if (before != shown.cend()) {
            const MacThreadRow& last = m_rows[*before];
            // All four inputs of make() are compared, so an input added there must be added here
            // too, or rows would keep showing its old value.
            if (last.session == card && last.machine == machine && last.pendingBadge == badge && last.subtitle == subtitle) {
                rows.append(last);
                continue;
            }
        }
        rows.append(MacThreadRow::make(card, std::move(machine), std::move(badge), std::move(subtitle)));
    }
    setRows(std::move(rows));
}

void MacThreadListModel::setRows(QList<MacThreadRow> next)
{
    // A set smaller than the list shows that an identity repeats.
    QSet<QString> ids;
    for (const MacThreadRow& row : next)
        ids.insert(idOf(row));
    // Identities that repeat cannot be told apart; and a view lays itself out again for every run
    // of rows announced, so a change scattered over many runs (a filter that shows every fifth
    // row) is announced as a reset, which it lays out once.
    if (ids.size() != next.size() || changedRuns(next) > MostAnnouncedRuns) {
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
        return;
    }
    removeMissing(next);
    reorderKept(next);
    insertNew(next);
    updateChanged(next);
}

int MacThreadListModel::changedRuns(const QList<MacThreadRow>& next) const
{
    QSet<QString> kept;
    for (const MacThreadRow& row : std::as_const(m_rows))
        kept.insert(idOf(row));
    QSet<QString> wanted;
    for (const MacThreadRow& row : next)
        wanted.insert(idOf(row));
    // Runs of rows going plus runs of rows coming.
    int runs = 0;
    // A run is counted at its first row, the one whose predecessor is not part of it. From A B C D
    // to A D E, B and C are one run going and E is one coming, so the result is 2. Moves and
    // content changes do not count.
    for (qsizetype index = 0; index < m_rows.size(); ++index)
        runs += !wanted.contains(idOf(m_rows[index])) && (index == 0 || wanted.contains(idOf(m_rows[index - 1])));
    for (qsizetype index = 0; index < next.size(); ++index)
        runs += !kept.contains(idOf(next[index])) && (index == 0 || kept.contains(idOf(next[index - 1])));
    return runs;
}

void MacThreadListModel::removeMissing(const QList<MacThreadRow>& next)
{
    QSet<QString> wanted;
    for (const MacThreadRow& row : next)
        wanted.insert(idOf(row));
    // Working from the end keeps the lower indexes valid after each removal. From A B C D to A D,
    // D is kept, C extends down to B, rows 1 to 2 go in one step and the scan goes on at 0.
    for (qsizetype last = m_rows.size() - 1; last >= 0;) {
        if (wanted.contains(idOf(m_rows[last]))) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !wanted.contains(idOf(m_rows[first - 1])))
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
}

void MacThreadListModel::reorderKept(const QList<MacThreadRow>& next)
{
    QHash<QString, qsizetype> position;
    for (qsizetype index = 0; index < next.size(); ++index)
        position.insert(idOf(next[index]), index);
    // Holds present row numbers, to be sorted by where each row stands in the target. Rows not yet
    // inserted only leave gaps in the positions, which do not affect the sort. With A B C present
    // and C X A B wanted, the positions are 2, 3 and 0, so the order becomes 2, 0, 1.
    QList<qsizetype> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(order, {}, [&](qsizetype row) { return position.value(idOf(m_rows[row])); });
    // The list is a permutation of the row numbers, so sorted means that nothing moves and no
    // layout signal is needed.
    if (std::ranges::is_sorted(order))
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<qsizetype> newRowOf(m_rows.size());
    QList<MacThreadRow> reordered;
    reordered.reserve(m_rows.size());
    for (qsizetype index = 0; index < order.size(); ++index) {
        // The inverse of the order, from old row to new: 2, 0, 1 gives 1, 2, 0.
        newRowOf[order[index]] = index;
        reordered.append(m_rows[order[index]]);
    }
    // Read only after layoutAboutToBeChanged, since listeners may create persistent indexes in
    // answer to it. The two lists must match entry by entry.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(createIndex(int(newRowOf[index.row()]), index.column()));
    m_rows = std::move(reordered);
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void MacThreadListModel::insertNew(const QList<MacThreadRow>& next)
{
    QSet<QString> kept;
    for (const MacThreadRow& row : std::as_const(m_rows))
        kept.insert(idOf(row));
    // Going upwards, all before the current index is already in place, so an index in the target
    // is also the right index in the model. From A D to A B C D E, rows 1 to 2 are inserted first,
    // then row 4.
    for (qsizetype first = 0; first < next.size();) {
        if (kept.contains(idOf(next[first]))) {
            ++first;
            continue;
        }
        qsizetype end = first + 1;
        while (end < next.size() && !kept.contains(idOf(next[end])))
            ++end;
        beginInsertRows({}, int(first), int(end - 1));
        // The gap is opened once for the whole run and then filled, so later rows shift once. Both
        // steps stay between the begin and end calls, before views read the new rows.
        m_rows.insert(first, end - first, MacThreadRow());
        std::copy(next.begin() + first, next.begin() + end, m_rows.begin() + first);
        endInsertRows();
        first = end;
    }
}

void MacThreadListModel::updateChanged(const QList<MacThreadRow>& next)
{
    for (qsizetype first = 0; first < next.size();) {
        // Comparing by index relies on the earlier passes having lined up the lists. Freshly
        // inserted rows are copies of the target.
        if (m_rows[first] == next[first]) {
            ++first;
            continue;
        }
        qsizetype end = first;
        // The whole run is stored before its signal, so listeners read new content. Changes in
        // rows 2, 3 and 5 give two signals, for 2 to 3 and for 5.
        for (; end < next.size() && !(m_rows[end] == next[end]); ++end)
            m_rows[end] = next[end];
        Q_EMIT dataChanged(index(int(first)), index(int(end - 1)));
        first = end;
    }
}

int MacThreadListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MacThreadListModel::data(const QModelIndex& index, int role) const
{
    // Stale or foreign indexes get an empty value here, before at() would be reached with a row
    // out of range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MacThreadRow& shown = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return shown.title;
    case Qt::ToolTipRole:
        return shown.fullTitle;
    case Qt::AccessibleTextRole:
        return shown.accessibilityLabel;
    case Qt::AccessibleDescriptionRole:
        return shown.accessibilityValue;
    case IdentifierRole:
        return u"thread-row"_s;
    default:
        return {};
    }
}

Qt::ItemFlags MacThreadListModel::flags(const QModelIndex& index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    // A row that cannot open is a disabled button: no click, no keyboard focus.
    return m_rows.at(index.row()).canOpen ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::ItemNeverHasChildren;
}
