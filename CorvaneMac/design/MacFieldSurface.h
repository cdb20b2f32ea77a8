#pragma once

#include "design/MacControlState.h"

#include <QObject>

class QLineEdit;

// How a field surface is drawn, in points before the UI scale.
struct MacFieldLook {
    qreal horizontalPadding = 9;
    qreal verticalPadding = 7;
    qreal minimumHeight = 34;
    qreal cornerRadius = 8;
    // The surface colour with a separator border on glass too, in place of the glass wash.
    bool opaque = false;
};

// The surface of a text field: a plain, frameless field with padding, at least 34·s high, on a
// rounded control fill (the surface colour on solid surfaces with a separator border; a faint ink
// wash on glass), or as `look` says. apply() fits it to a field, which then owns it.
class MacFieldSurface final : public QObject {
    Q_OBJECT

public:
    static MacFieldSurface* apply(QLineEdit* field, MacFieldLook look = {});

    const MacControlEnvironment& environment() const { return m_environment; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MacFieldSurface(QLineEdit* field, MacFieldLook look);
    void refresh();
    void paintSurface();

    QLineEdit* m_field;
    const MacFieldLook m_look;
    MacControlEnvironment m_environment;
};
