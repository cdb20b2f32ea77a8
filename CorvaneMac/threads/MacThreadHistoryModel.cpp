#include "threads/MacThreadHistoryModel.h"

#include "live/MacHubModel.h"

#include <QSet>

MacThreadHistoryModel::MacThreadHistoryModel(MacHubModel* hub, QObject* parent) : QObject(parent), m_hub(hub) {}

QList<SessionCard> MacThreadHistoryModel::displayRows(const QList<SessionCard>& live) const
{
    // A live card hides its fetched row.
    QList<SessionCard> rows;
    QSet<QString> seen;
    for (const QList<SessionCard>* source : {&live, &m_rows}) {
        for (const SessionCard& card : *source) {
            if (!seen.contains(card.id())) {
                seen.insert(card.id());
                rows.append(card);
            }
        }
    }
    return rows;
}

// Paged history reads come with the history pipeline.
QCoro::Task<> MacThreadHistoryModel::refresh()
{
    co_return;
}
