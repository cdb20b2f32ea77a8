#pragma once

#include "design/MacControlState.h"

#include <QWidget>

class QVBoxLayout;

// A container that stacks its content top to bottom, leading-aligned, on a rounded card: on solid
// surfaces a canvas fill with a separator border, on glass no fill at all and little padding.
// Padding and spacing follow the UI scale, rounded to whole pixels as layouts need.
class MacCard : public QWidget {
    Q_OBJECT

public:
    explicit MacCard(QWidget* parent = nullptr);

    void addWidget(QWidget* content);
    QVBoxLayout* contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
    MacControlEnvironment m_environment;
};
