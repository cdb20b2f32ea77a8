#pragma once

#include "design/MacControlState.h"

#include <QPointer>
#include <QWidget>

// The rounded ground of a text field and what sits beside it: a control surface fill in the given
// colour (a faint ink wash on glass) and a border inside its edge, 1 point of separator, or 1.5
// points of the theme's focus colour while the watched field has the keyboard focus, whether or
// not accent colours are on. The border takes no clicks of its own.
class MacFieldFrame final : public QWidget {
    Q_OBJECT

public:
    MacFieldFrame(qreal cornerRadius, const MacPaletteColour& fill, QWidget* parent = nullptr);

    // The field whose focus turns the border into the focus colour.
    void watchFocus(QWidget* field);
    // The border's width and colour as drawn now.
    qreal borderWidth() const;
    QColor borderColour() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setFocused(bool focused);

    qreal m_cornerRadius;
    MacPaletteColour m_fill;
    MacControlEnvironment m_environment;
    QPointer<QWidget> m_field;
    bool m_focused = false;
};
