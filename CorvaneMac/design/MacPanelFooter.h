#pragma once

#include "design/MacControlState.h"

#include <QWidget>

class QHBoxLayout;

// The bar at the foot of a page: a separator line over a row of its content, vertically centred,
// at least 47·s high; canvas-filled on solid surfaces, clear on glass. Padding and spacing follow
// the UI scale, rounded to whole pixels as layouts need.
class MacPanelFooter final : public QWidget {
    Q_OBJECT

public:
    explicit MacPanelFooter(QWidget* parent = nullptr);

    void addWidget(QWidget* content);
    QHBoxLayout* contentLayout() const { return m_row; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_row;
    MacControlEnvironment m_environment;
};
