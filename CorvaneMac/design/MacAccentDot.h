#pragma once

#include "design/MacControlState.h"

#include <QWidget>

// A filled circle in the theme's accent ink, of a fixed side in points at UI scale 1. Decorative:
// it takes no clicks, and its owner names it for assistive technologies when it means something.
class MacAccentDot : public QWidget {
    Q_OBJECT

public:
    explicit MacAccentDot(int side, QWidget* parent = nullptr);

    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MacControlEnvironment m_environment;
};
