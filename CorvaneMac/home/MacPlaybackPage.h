#pragma once

#include <QWidget>

class MacHubModel;

// The playback page: what the persona's voice is doing and its output controls. Its content is
// not built yet.
// The models are observed, never owned.
class MacPlaybackPage final : public QWidget {
    Q_OBJECT

public:
    MacPlaybackPage(MacHubModel* hub, QWidget* parent = nullptr);

    MacHubModel* hub() const { return m_hub; }

private:
    MacHubModel* const m_hub;
};
