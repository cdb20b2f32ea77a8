#pragma once

#include "design/MacControlState.h"

#include <QObject>

class QLineEdit;

// The surface of a text field: a plain, frameless field with padding, at least 34·s high, on a
// rounded control fill (the surface colour on solid surfaces with a separator border; a faint ink
// wash on glass). apply() fits it to a field, which then owns it.
class MacFieldSurface final : public QObject {
    Q_OBJECT

public:
    static MacFieldSurface* apply(QLineEdit* field);

    const MacControlEnvironment& environment() const { return m_environment; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit MacFieldSurface(QLineEdit* field);
    void refresh();
    void paintSurface();

    QLineEdit* m_field;
    MacControlEnvironment m_environment;
};
