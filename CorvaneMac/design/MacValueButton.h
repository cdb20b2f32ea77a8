#pragma once

#include "design/MacButton.h"

// A MacButton that draws a label of its own (a symbol, a name, a status) and that assistive
// technologies read as one element: its accessible name, then its value ("Expanded", "Switching…"),
// and, when marked, as the selected item of a list. Its children, if any, are not read apart.
// Subclasses paint their label over the face in paintContent() and size themselves.
class MacValueButton : public MacButton {
    Q_OBJECT

public:
    MacValueButton(MacButtonStyle style, QWidget* parent = nullptr);

    const QString& accessibleValue() const { return m_value; }
    void setAccessibleValue(const QString& value);
    bool accessibleSelected() const { return m_accessibleSelected; }
    void setAccessibleSelected(bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Draws the label inside the face, after the face and before the focus ring.
    virtual void paintContent(QPainter& painter) = 0;

private:
    QString m_value;
    bool m_accessibleSelected = false;
};
