#pragma once

#include "design/MacGlassTokens.h"
#include "design/MacPanelLayout.h"

#include <QList>
#include <QWidget>

#include <functional>

class MacButton;

// Three segments that pick the panel's layout: portrait, text only, pill. The chosen one is drawn
// on the glass highlight; a press always calls `select`, also for the chosen layout, and changes
// no setting itself. Screen readers see the group "Layout" of three buttons named by the layouts.
// The control stays clickable while the panel lets clicks through.
class MacLayoutSwitcher final : public QWidget {
    Q_OBJECT

public:
    MacLayoutSwitcher(MacPanelLayout layout, std::function<void(MacPanelLayout)> select, QWidget* parent = nullptr);

    MacPanelLayout layout() const { return m_layout; }
    void setLayout(MacPanelLayout layout);
    void setSelect(std::function<void(MacPanelLayout)> select) { m_select = std::move(select); }
    MacButton* button(MacPanelLayout layout) const;

    static QString symbol(MacPanelLayout layout);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    MacPanelLayout m_layout;
    std::function<void(MacPanelLayout)> m_select;
    QList<MacButton*> m_buttons;
    MacGlassTokens m_tokens = MacGlassTokens::of(MacGlassTheme::frostedDark);
};
