#pragma once

#include <QWidget>

class MacHubModel;

// The page that pairs an iPhone with this Mac's hub. Its content is not built yet.
// The models are observed, never owned.
class MacPairPhonePage final : public QWidget {
    Q_OBJECT

public:
    MacPairPhonePage(MacHubModel* hub, QWidget* parent = nullptr);

    MacHubModel* hub() const { return m_hub; }

private:
    MacHubModel* const m_hub;
};
