#pragma once

#include <QWidget>

class MacHubModel;

// The health page: the hub connection and the local agents. Its content is not built yet.
// The models are observed, never owned.
class MacHealthPage final : public QWidget {
    Q_OBJECT

public:
    MacHealthPage(MacHubModel* hub, QWidget* parent = nullptr);

    MacHubModel* hub() const { return m_hub; }

private:
    MacHubModel* const m_hub;
};
