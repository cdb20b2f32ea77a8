#pragma once

#include "design/MacGlassLevel.h"
#include "design/MacGlassTheme.h"
#include "platform/AppearanceSource.h"

#include <QWidget>

class MacAppearancePreferences;
class MacApplicationAppearance;

// The root of a window's content: provides the environment values of the design system from the
// appearance settings and the application's appearance to everything it holds, and draws nothing
// itself. It rewrites them whenever either publishes a change, so every window follows at once.
class MacWindowBackdrop final : public QWidget {
    Q_OBJECT

public:
    MacWindowBackdrop(MacAppearancePreferences& appearance, MacApplicationAppearance& application,
                      QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }

    // Light appearances always draw frosted light; dark ones draw the chosen theme, frosted dark in
    // place of frosted light.
    static MacGlassTheme effectiveGlassTheme(ColourScheme scheme, MacGlassTheme chosen);
    // Solid under increased contrast or reduced transparency, whatever the opacity; otherwise glass
    // at the backdrop opacity percent.
    static MacGlassLevel glassLevel(const SystemAppearance& system, int backdropOpacity);

private:
    void writeEnvironment();

    MacAppearancePreferences& m_appearance;
    MacApplicationAppearance& m_application;
    QWidget* m_content;
};
