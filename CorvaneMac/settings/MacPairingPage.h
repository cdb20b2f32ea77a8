#pragma once

#include <QWidget>

class MacHubModel;

// The page that pairs this Mac with a hub, or, verifying, confirms a stored hub address. Its
// content is not built yet. The hub model is observed, never owned.
class MacPairingPage final : public QWidget {
    Q_OBJECT

public:
    MacPairingPage(MacHubModel* hub, bool verifying, QWidget* parent = nullptr);

    MacHubModel* hub() const { return m_hub; }
    bool verifying() const { return m_verifying; }

private:
    MacHubModel* const m_hub;
    const bool m_verifying;
};
