#pragma once

#include <QWidget>

class MacHubModel;
class MacThreadsModel;

// The page that starts a new thread on a machine. Its content is not built yet.
// The models are observed, never owned.
class MacNewThreadPage final : public QWidget {
    Q_OBJECT

public:
    MacNewThreadPage(MacHubModel* hub, MacThreadsModel* threads, QWidget* parent = nullptr);

    MacHubModel* hub() const { return m_hub; }
    MacThreadsModel* threads() const { return m_threads; }

private:
    MacHubModel* const m_hub;
    MacThreadsModel* const m_threads;
};
