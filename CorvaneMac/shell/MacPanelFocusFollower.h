#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class MacPanelState;
class QWidget;

// Follows the focus requests of the panel a view is shown in, for a view that owns one: the view
// hands it the panel from its environment whenever that may have changed, and hears when the
// panel asks anew which control should take focus (and once when a new panel is found).
class MacPanelFocusFollower final : public QObject {
    Q_OBJECT

public:
    explicit MacPanelFocusFollower(QObject* parent = nullptr);

    MacPanelState* panel() const;
    // Follows panel from now on, leaving the one before; nothing when it is the same.
    void follow(MacPanelState* panel);
    // The panel asks for the control of `identifier` now.
    bool asksFor(const QString& identifier) const;

    // Moves keyboard focus to view and tells assistive technologies that it holds it.
    static void giveFocus(QWidget* view);

Q_SIGNALS:
    // The panel's focus request changed, or a new panel is followed.
    void requested();

private:
    QPointer<MacPanelState> m_panel;
};
