#pragma once

#include <QWidget>

// Lies behind the panel header: a press on it moves the window through the window manager, as a
// title bar would. Shows the open hand.
class MacDragArea final : public QWidget {
    Q_OBJECT

public:
    explicit MacDragArea(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
