#include "design/MacWindowBackdrop.h"

#include "design/MacAppearancePreferences.h"
#include "design/MacApplicationAppearance.h"
#include "design/MacEnvironmentKeys.h"

#include <QStackedLayout>

MacWindowBackdrop::MacWindowBackdrop(MacAppearancePreferences& appearance, MacApplicationAppearance& application,
                                     QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_appearance(appearance)
    , m_application(application)
    , m_content(content)
{
    auto* layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    const auto rewrite = [this] { writeEnvironment(); };
    connect(&m_application, &MacApplicationAppearance::currentChanged, this, rewrite);
    connect(&m_appearance, &MacAppearancePreferences::glassThemeChanged, this, rewrite);
    connect(&m_appearance, &MacAppearancePreferences::panelLayoutChanged, this, rewrite);
    connect(&m_appearance, &MacAppearancePreferences::backdropOpacityChanged, this, rewrite);
    connect(&m_appearance, &MacAppearancePreferences::flagChanged, this, rewrite);
    connect(&m_appearance, &MacAppearancePreferences::themeChanged, this, rewrite);
    writeEnvironment();
}

MacGlassTheme MacWindowBackdrop::effectiveGlassTheme(ColourScheme scheme, MacGlassTheme chosen)
{
    if (scheme == ColourScheme::light)
        return MacGlassTheme::frostedLight;
    return chosen == MacGlassTheme::frostedLight ? MacGlassTheme::frostedDark : chosen;
}

MacGlassLevel MacWindowBackdrop::glassLevel(const SystemAppearance& system, int backdropOpacity)
{
    if (system.reduceTransparency || system.increasedContrast)
        return MacGlassLevel::solid();
    return MacGlassLevel::glass(backdropOpacity / 100.0);
}

void MacWindowBackdrop::writeEnvironment()
{
    using namespace MacEnvironment;
    const SystemAppearance system = m_application.current();
    writeSystemAppearance(this, system);
    write<MacGlassThemeKey>(this, effectiveGlassTheme(system.colourScheme, m_appearance.glassTheme()));
    write<MacPanelLayoutKey>(this, m_appearance.panelLayout());
    write<MacAccentKey>(this, m_appearance.accentColours());
    write<MacThemeKey>(this, m_appearance.theme());
    write<MacShowPortraitKey>(this, m_appearance.showPortrait());
    // System controls inside the window take the theme's accent.
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, m_appearance.theme().swatches.accent.resolve(system.colourScheme));
    setPalette(tinted);
    write<MacGlassKey>(this, glassLevel(system, m_appearance.backdropOpacity()));
    write<MacLowResourceKey>(this, m_appearance.lowResource() || system.reduceMotion);
}
