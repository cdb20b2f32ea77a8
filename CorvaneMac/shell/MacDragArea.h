#pragma once

#include <QWidget>

// Lies behind the panel header and covers its row: a left press on it, or on any part of the row
// that no control takes (the header's empty space, its title), moves the window through the
// window manager, as a title bar would. The row shows the open hand while the area is shown;
// hidden, it moves nothing. Its owner keeps its geometry equal to the row's.
class MacDragArea final : public QWidget {
    Q_OBJECT

public:
    explicit MacDragArea(QWidget* row);

Q_SIGNALS:
    // A press asked the window manager to move the window.
    void moveRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // True when the press starts a move.
    bool moveWindow(const QMouseEvent& press);
};
