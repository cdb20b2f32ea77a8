#pragma once

#include <QWidget>

// The drag handle of the strip and the floating panel: a left press hands the window to the window
// manager's own move, which the window then reports as the user's move. It shows the open hand.
class MacFloatingGrip final : public QWidget {
    Q_OBJECT

public:
    // `table` is the string table of the surface that holds the grip.
    explicit MacFloatingGrip(const char* table, QWidget* parent = nullptr);

Q_SIGNALS:
    // A press asked the window manager to move the window.
    void moveRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
