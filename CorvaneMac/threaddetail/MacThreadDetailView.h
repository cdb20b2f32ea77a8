#pragma once

#include "hub/SessionCard.h"

#include <QList>
#include <QWidget>

class MacAttentionModel;
class MacThreadModel;
class MacThreadsModel;

// One open thread: header, history, cards and composer. Its content is not built yet. `among`
// are the cards shown together with this thread, to tell look-alike titles apart. The models are
// observed, never owned; threads and attention may be none.
class MacThreadDetailView final : public QWidget {
    Q_OBJECT

public:
    MacThreadDetailView(MacThreadModel* model, QList<SessionCard> among, MacThreadsModel* threads,
                        MacAttentionModel* attention, QWidget* parent = nullptr);

    MacThreadModel* model() const { return m_model; }
    const QList<SessionCard>& among() const { return m_among; }
    MacThreadsModel* threads() const { return m_threads; }
    MacAttentionModel* attention() const { return m_attention; }

private:
    MacThreadModel* const m_model;
    const QList<SessionCard> m_among;
    MacThreadsModel* const m_threads;
    MacAttentionModel* const m_attention;
};
