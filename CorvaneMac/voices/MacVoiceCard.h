#pragma once

#include "design/MacControlState.h"

#include <QWidget>

class QVBoxLayout;

// The card of the voice settings: its content stacked top to bottom with no spacing, on a surface
// fill of the card role in the card colour, rounded by 12 points and rimmed 1 point inside. Radius
// and rim do not follow the UI scale.
class MacVoiceCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal CornerRadius = 12;

    explicit MacVoiceCard(QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
    MacControlEnvironment m_environment;
};
