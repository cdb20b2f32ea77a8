#pragma once

#include "threadlist/MacThreadRow.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <functional>

// The rows of the threads page's list, one per visible card, in the order of the visible rows. The
// page hands it the rows afresh after every change of its inputs; the model keeps them keyed by the
// card's identity (origin, U+001F, thread) and announces only what changed:
// - rows gone: rowsRemoved, ranges taken from the end, indexes before the removal;
// - rows kept but now in another order: layoutChanged (vertical sort), persistent indexes moved;
// - rows new: rowsInserted, ranges in ascending order, indexes after the insertion;
// - rows whose content changed: dataChanged, over each run of changed rows.
// A change of more than MostAnnouncedRuns runs of rows going or coming, or rows whose identities
// repeat, is a reset instead. Main thread only.
class MacThreadListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    // The identifier the row carries for accessibility and tests: "thread-row".
    static constexpr int IdentifierRole = Qt::UserRole + 1;
    static constexpr int MostAnnouncedRuns = 16;

    using AttentionLabel = std::function<std::optional<QString>(const SessionCard&)>;

    using QAbstractListModel::QAbstractListModel;

    // Shows the rows of `visible`, each with its machine (the first of `machines` with its origin),
    // its attention label, and its subtitle against `display` (all rows before filter and search).
    // A row whose card, machine, label and subtitle are as last shown is kept as it was; the
    // subtitles are worked out again only when `display` changed.
    void showRows(const QList<SessionCard>& visible, const QList<SessionCard>& display,
                  const QList<MachineInfo>& machines, const AttentionLabel& attentionLabel);
    void setRows(QList<MacThreadRow> rows);
    const QList<MacThreadRow>& rows() const { return m_rows; }
    const MacThreadRow& row(int index) const { return m_rows.at(index); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The subtitles of the cards of `display` that have one, by card identity.
    const QHash<QString, QString>& subtitlesAmong(const QList<SessionCard>& display);
    int changedRuns(const QList<MacThreadRow>& next) const;
    void removeMissing(const QList<MacThreadRow>& next);
    void reorderKept(const QList<MacThreadRow>& next);
    void insertNew(const QList<MacThreadRow>& next);
    void updateChanged(const QList<MacThreadRow>& next);

    QList<MacThreadRow> m_rows;
    QList<SessionCard> m_subtitledRows;
    QHash<QString, QString> m_subtitles;
};
