#include "design/MacAppearancePreferences.h"

#include "design/MacApplicationAppearance.h"
#include "design/MacThemeColour.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int DefaultUIScale = 100;

struct FlagEntry {
    MacAppearanceFlag flag;
    SettingsKey key;
    bool fallback;
    bool feedsTheme;
};

// In the order of MacAppearanceFlag.
constexpr std::array<FlagEntry, 7> Flags{{
    {MacAppearanceFlag::accentColours, MacAppearancePreferences::AccentColoursKey, true, true},
    {MacAppearanceFlag::showPortrait, MacAppearancePreferences::ShowPortraitKey, true, false},
    {MacAppearanceFlag::greyscaleFace, MacAppearancePreferences::GreyscaleFaceKey, false, true},
    {MacAppearanceFlag::hairGlowOnSpeak, MacAppearancePreferences::HairGlowOnSpeakKey, false, true},
    {MacAppearanceFlag::showCaptions, MacAppearancePreferences::ShowCaptionsKey, true, false},
    {MacAppearanceFlag::speakersFolded, MacAppearancePreferences::SpeakersFoldedKey, false, false},
    {MacAppearanceFlag::lowResource, MacAppearancePreferences::LowResourceKey, false, false},
}};

const FlagEntry& entryOf(MacAppearanceFlag flag)
{
    return Flags[std::size_t(flag)];
}

MacAppearance appearanceOf(MacGlassTheme theme)
{
    return theme == MacGlassTheme::frostedLight ? MacAppearance::light : MacAppearance::dark;
}

bool expandable(MacPanelLayout layout)
{
    return layout != MacPanelLayout::pill;
}

// A stored whole number held to low...high, however large; anything else gives nothing.
std::optional<int> storedPercent(const UserDefaults& defaults, const QString& key, int low, int high)
{
    const StoredValue<double> stored = defaults.doubleValue(key);
    if (!stored.isValid() || std::trunc(stored.value()) != stored.value())
        return std::nullopt;
    return int(std::clamp(stored.value(), double(low), double(high)));
}

template <typename Enum>
std::optional<Enum> storedCase(const UserDefaults& defaults, const QString& key,
                               std::optional<Enum> (*fromRaw)(QStringView))
{
    const StoredValue<QString> stored = defaults.stringValue(key);
    return stored.isValid() ? fromRaw(stored.value()) : std::nullopt;
}

}  // namespace

MacAppearancePreferences::MacAppearancePreferences(UserDefaults& defaults, MacApplicationAppearance* application,
                                                   QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_application(application)
{
    readAll();
    m_theme = builtTheme();
}

void MacAppearancePreferences::readAll()
{
    // The glass theme first: the appearance and opacity fall back by it; the layout before the
    // expanded layout for the same reason.
    m_glassTheme = storedCase(m_defaults, GlassThemeKey, &glassThemeFromRaw).value_or(MacGlassTheme::frostedDark);
    m_selection = storedCase(m_defaults, AppearanceKey, &appearanceFromRaw).value_or(appearanceOf(m_glassTheme));
    m_panelLayout = storedCase(m_defaults, PanelLayoutKey, &panelLayoutFromRaw).value_or(MacPanelLayout::portrait);
    const auto expanded = storedCase(m_defaults, ExpandedLayoutKey, &panelLayoutFromRaw);
    m_expandedLayout = expanded && expandable(*expanded) ? *expanded
        : expandable(m_panelLayout)                      ? m_panelLayout
                                                         : MacPanelLayout::portrait;
    m_backdropOpacity = storedPercent(m_defaults, BackdropOpacityKey, 0, 100)
                            .value_or(defaultBackdropOpacity(m_glassTheme));
    const StoredValue<QString> colour = m_defaults.stringValue(ThemeColourKey);
    m_themeColour = MacThemeColour::normalizedHex(colour.valueOr(QString()))
                        .value_or(MacThemeColour::DefaultHex.toString());
    for (const FlagEntry& entry : Flags)
        m_flags[std::size_t(entry.flag)] = m_defaults.boolValue(entry.key).valueOr(entry.fallback);
    m_faceHintDone = m_defaults.boolValue(FaceHintDoneKey).valueOr(false);
    m_uiScalePercent = storedPercent(m_defaults, UIScaleKey, LowestUIScale, HighestUIScale).value_or(DefaultUIScale);
}

template <typename T, typename... Signal>
bool MacAppearancePreferences::publish(T& field, T value, void (MacAppearancePreferences::*changed)(Signal...))
{
    if (field == value)
        return false;
    field = std::move(value);
    Q_EMIT(this->*changed)(field);
    return true;
}

void MacAppearancePreferences::setGlassTheme(MacGlassTheme theme)
{
    if (!publish(m_glassTheme, theme, &MacAppearancePreferences::glassThemeChanged))
        return;
    m_defaults.setString(GlassThemeKey, rawValue(theme));
    publish(m_selection, appearanceOf(theme), &MacAppearancePreferences::selectionChanged);
    m_defaults.setString(AppearanceKey, rawValue(m_selection));
    publish(m_backdropOpacity, defaultBackdropOpacity(theme), &MacAppearancePreferences::backdropOpacityChanged);
    m_defaults.setInt(BackdropOpacityKey, m_backdropOpacity);
    if (m_application)
        m_application->setAppearance(m_selection);
}

void MacAppearancePreferences::setPanelLayout(MacPanelLayout layout)
{
    if (expandable(layout) && publish(m_expandedLayout, layout, &MacAppearancePreferences::expandedLayoutChanged))
        m_defaults.setString(ExpandedLayoutKey, rawValue(layout));
    if (publish(m_panelLayout, layout, &MacAppearancePreferences::panelLayoutChanged))
        m_defaults.setString(PanelLayoutKey, rawValue(layout));
}

void MacAppearancePreferences::setThemeColour(const QString& text)
{
    const std::optional<QString> hex = MacThemeColour::normalizedHex(text);
    if (!hex || !publish(m_themeColour, *hex, &MacAppearancePreferences::themeColourChanged))
        return;
    rebuildTheme();
    if (*hex == MacThemeColour::DefaultHex)
        m_defaults.remove(ThemeColourKey);
    else
        m_defaults.setString(ThemeColourKey, *hex);
}

void MacAppearancePreferences::setBackdropOpacity(int percent)
{
    if (publish(m_backdropOpacity, std::clamp(percent, 0, 100), &MacAppearancePreferences::backdropOpacityChanged))
        m_defaults.setInt(BackdropOpacityKey, m_backdropOpacity);
}

void MacAppearancePreferences::setUIScalePercent(int percent)
{
    const int clamped = std::clamp(percent, LowestUIScale, HighestUIScale);
    if (!publish(m_uiScalePercent, clamped, &MacAppearancePreferences::uiScalePercentChanged))
        return;
    if (clamped == DefaultUIScale)
        m_defaults.remove(UIScaleKey);
    else
        m_defaults.setInt(UIScaleKey, clamped);
}

void MacAppearancePreferences::zoomIn()
{
    setUIScalePercent((m_uiScalePercent / UIScaleStep + 1) * UIScaleStep);
}

void MacAppearancePreferences::zoomOut()
{
    const int remainder = m_uiScalePercent % UIScaleStep;
    setUIScalePercent(m_uiScalePercent - (remainder != 0 ? remainder : UIScaleStep));
}

void MacAppearancePreferences::markFaceHintDone()
{
    if (publish(m_faceHintDone, true, &MacAppearancePreferences::faceHintDoneChanged))
        m_defaults.setBool(FaceHintDoneKey, true);
}

void MacAppearancePreferences::rebuildTheme()
{
    MacTheme theme = builtTheme();
    if (theme == m_theme)
        return;
    m_theme = std::move(theme);
    Q_EMIT themeChanged(m_theme);
}

MacTheme MacAppearancePreferences::builtTheme() const
{
    return MacTheme::make(m_themeColour, accentColours(), greyscaleFace(), hairGlowOnSpeak());
}

void MacAppearancePreferences::setFlag(MacAppearanceFlag flag, bool on)
{
    bool& field = m_flags[std::size_t(flag)];
    if (field == on)
        return;
    field = on;
    Q_EMIT flagChanged(flag, on);
}

void MacAppearancePreferences::saveFlag(MacAppearanceFlag flag, bool on)
{
    const FlagEntry& entry = entryOf(flag);
    if (entry.feedsTheme) {
        if (this->flag(flag) == on)
            return;
        setFlag(flag, on);
        rebuildTheme();
    } else {
        setFlag(flag, on);
    }
    m_defaults.setBool(entry.key, on);
}
