#pragma once

#include <QWidget>

class MacAttentionModel;
class MacHubModel;
class MacThreadsModel;

// The threads page: search, machine menu, filters and the thread rows. Its content is not built yet.
// The models are observed, never owned.
class MacThreadsPage final : public QWidget {
    Q_OBJECT

public:
    MacThreadsPage(MacHubModel* hub, MacThreadsModel* threads, MacAttentionModel* attention,
                   QWidget* parent = nullptr);

    MacHubModel* hub() const { return m_hub; }
    MacThreadsModel* threads() const { return m_threads; }
    MacAttentionModel* attention() const { return m_attention; }

private:
    MacHubModel* const m_hub;
    MacThreadsModel* const m_threads;
    MacAttentionModel* const m_attention;
};
