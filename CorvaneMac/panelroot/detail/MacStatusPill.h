#pragma once

#include "design/MacControlState.h"
#include "shell/MacStatusSnapshot.h"

#include <QAbstractButton>

// The hub's status line as a capsule: its icon and text in the level's colour on the level's wash.
// The header shows it as a plain label or, clickable, as the connection control.
class MacStatusPill final : public QAbstractButton {
    Q_OBJECT

public:
    explicit MacStatusPill(bool interactive, QWidget* parent = nullptr);

    void setStatus(const MacHubStatusLine& status);
    const MacHubStatusLine& status() const { return m_status; }
    // Text and icon colour for the status level.
    QColor ink() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;

    MacHubStatusLine m_status;
    MacControlEnvironment m_environment;
};
