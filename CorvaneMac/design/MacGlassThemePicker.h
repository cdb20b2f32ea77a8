#pragma once

#include "design/MacControlState.h"
#include "design/MacGlassTheme.h"

#include <QList>
#include <QWidget>

class MacAppearancePreferences;
class MacButton;
class QLabel;

// Chooses one of the three glass themes from a row of swatch cards. Each card previews its own
// theme (its colour chips, name and default backdrop opacity on its tint) whatever theme is in
// force. It observes the shared appearance settings: the selected card is the stored glass theme,
// and a choice goes to setGlassTheme(), cross-faded unless the environment asks for low resource use.
class MacGlassThemePicker final : public QWidget {
    Q_OBJECT

public:
    explicit MacGlassThemePicker(MacAppearancePreferences* appearance, QWidget* parent = nullptr);

    // The card of theme.
    MacButton* swatch(MacGlassTheme theme) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose(MacGlassTheme theme);
    void showSelection();
    void place();
    qreal titleHeight() const;

    MacAppearancePreferences* m_appearance;  // outlives the view
    QLabel* m_title;
    QList<MacButton*> m_swatches;  // in the order of allGlassThemes
    MacControlEnvironment m_environment;
};
