#pragma once

#include "design/MacAppearance.h"
#include "design/MacGlassTheme.h"
#include "design/MacPanelLayout.h"
#include "design/MacTheme.h"
#include "platform/SettingsKey.h"

#include <QObject>
#include <QString>

#include <array>

class MacApplicationAppearance;
class UserDefaults;

// The on/off appearance choices, each published and stored as a boolean under its "mac." key.
enum class MacAppearanceFlag {
    accentColours,
    showPortrait,
    greyscaleFace,
    hairGlowOnSpeak,
    showCaptions,
    speakersFolded,
    lowResource,
};

// The user's appearance settings. Read once from the user defaults at creation, published to the
// views, and saved at once under their "mac." keys by the operations below; values are clamped or
// validated before they are published or saved, and a malformed stored value falls back to its
// default. Only the theme colour at "#E1FF42" and the UI scale at 100 remove their keys. Setting a
// flag through setFlag() only publishes it. Main thread only.
class MacAppearancePreferences final : public QObject {
    Q_OBJECT

public:
    static constexpr SettingsKey AppearanceKey{u"mac.appearance", u"MacAppearancePreferences", u"the glass theme's"};
    static constexpr SettingsKey GlassThemeKey{u"mac.glassTheme", u"MacAppearancePreferences", u"frostedDark"};
    static constexpr SettingsKey PanelLayoutKey{u"mac.panelLayout", u"MacAppearancePreferences", u"portrait"};
    static constexpr SettingsKey ExpandedLayoutKey{u"mac.expandedLayout", u"MacAppearancePreferences", u"the panel layout, portrait for pill"};
    static constexpr SettingsKey BackdropOpacityKey{u"mac.backdropOpacity", u"MacAppearancePreferences", u"the glass theme's"};
    static constexpr SettingsKey ThemeColourKey{u"mac.themeColour", u"MacAppearancePreferences", u"#E1FF42"};
    static constexpr SettingsKey FaceHintDoneKey{u"mac.faceHintDone", u"MacAppearancePreferences", u"false"};
    static constexpr SettingsKey UIScaleKey{u"mac.uiScale", u"MacAppearancePreferences", u"100"};
    static constexpr SettingsKey AccentColoursKey{u"mac.accentColours", u"MacAppearancePreferences", u"true"};
    static constexpr SettingsKey ShowPortraitKey{u"mac.showPortrait", u"MacAppearancePreferences", u"true"};
    static constexpr SettingsKey GreyscaleFaceKey{u"mac.greyscaleFace", u"MacAppearancePreferences", u"false"};
    static constexpr SettingsKey HairGlowOnSpeakKey{u"mac.hairGlowOnSpeak", u"MacAppearancePreferences", u"false"};
    static constexpr SettingsKey ShowCaptionsKey{u"mac.showCaptions", u"MacAppearancePreferences", u"true"};
    static constexpr SettingsKey SpeakersFoldedKey{u"mac.speakersFolded", u"MacAppearancePreferences", u"false"};
    static constexpr SettingsKey LowResourceKey{u"mac.lowResource", u"MacAppearancePreferences", u"false"};

    static constexpr int LowestUIScale = 80;
    static constexpr int HighestUIScale = 135;
    static constexpr int UIScaleStep = 5;

    // application, when given, takes the light or dark appearance that goes with the glass theme.
    explicit MacAppearancePreferences(UserDefaults& defaults, MacApplicationAppearance* application = nullptr,
                                      QObject* parent = nullptr);

    MacAppearance selection() const { return m_selection; }
    MacGlassTheme glassTheme() const { return m_glassTheme; }
    MacPanelLayout panelLayout() const { return m_panelLayout; }
    // The layout to return to when the pill is expanded; never pill.
    MacPanelLayout expandedLayout() const { return m_expandedLayout; }
    int backdropOpacity() const { return m_backdropOpacity; }
    QString themeColour() const { return m_themeColour; }
    bool flag(MacAppearanceFlag flag) const { return m_flags[std::size_t(flag)]; }
    bool accentColours() const { return flag(MacAppearanceFlag::accentColours); }
    bool showPortrait() const { return flag(MacAppearanceFlag::showPortrait); }
    bool greyscaleFace() const { return flag(MacAppearanceFlag::greyscaleFace); }
    bool hairGlowOnSpeak() const { return flag(MacAppearanceFlag::hairGlowOnSpeak); }
    bool showCaptions() const { return flag(MacAppearanceFlag::showCaptions); }
    bool speakersFolded() const { return flag(MacAppearanceFlag::speakersFolded); }
    bool lowResource() const { return flag(MacAppearanceFlag::lowResource); }
    bool faceHintDone() const { return m_faceHintDone; }
    int uiScalePercent() const { return m_uiScalePercent; }
    // The factor the views and the panel geometry scale by.
    double uiScale() const { return m_uiScalePercent / 100.0; }
    // Not stored; rebuilt by rebuildTheme().
    const MacTheme& theme() const { return m_theme; }

    // Publishes and saves the glass theme with its appearance and backdrop opacity.
    void setGlassTheme(MacGlassTheme theme);
    // portrait and textOnly also become the expanded layout.
    void setPanelLayout(MacPanelLayout layout);
    // Ignores anything but "#" and six hexadecimal digits.
    void setThemeColour(const QString& text);
    void setBackdropOpacity(int percent);
    void setUIScalePercent(int percent);
    // One step of 5 up, from the step below: 132 goes to 135.
    void zoomIn();
    // Down to the step below, or one step: 107 goes to 105, 105 to 100.
    void zoomOut();
    void markFaceHintDone();
    void rebuildTheme();
    // Publishes the flag only; saves nothing.
    void setFlag(MacAppearanceFlag flag, bool on);
    // Sets the flag and saves it under its key. A flag the theme carries is set, the theme rebuilt
    // and the flag saved only when it changes.
    void saveFlag(MacAppearanceFlag flag, bool on);

Q_SIGNALS:
    // Each after its field changed.
    void selectionChanged(MacAppearance selection);
    void glassThemeChanged(MacGlassTheme theme);
    void panelLayoutChanged(MacPanelLayout layout);
    void expandedLayoutChanged(MacPanelLayout layout);
    void backdropOpacityChanged(int percent);
    void themeColourChanged(const QString& hex);
    void flagChanged(MacAppearanceFlag flag, bool on);
    void faceHintDoneChanged(bool done);
    void uiScalePercentChanged(int percent);
    // After rebuildTheme() built a theme that differs in its colour or flags.
    void themeChanged(const MacTheme& theme);

private:
    template <typename T, typename... Signal>
    bool publish(T& field, T value, void (MacAppearancePreferences::*changed)(Signal...));
    void readAll();
    MacTheme builtTheme() const;

    UserDefaults& m_defaults;
    MacApplicationAppearance* m_application;
    MacGlassTheme m_glassTheme = MacGlassTheme::frostedDark;
    MacAppearance m_selection = MacAppearance::dark;
    MacPanelLayout m_panelLayout = MacPanelLayout::portrait;
    MacPanelLayout m_expandedLayout = MacPanelLayout::portrait;
    int m_backdropOpacity = 70;
    QString m_themeColour;
    std::array<bool, 7> m_flags{};
    bool m_faceHintDone = false;
    int m_uiScalePercent = 100;
    MacTheme m_theme;
};
