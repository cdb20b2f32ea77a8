#include "design/MacThemeColourControl.h"

#include "design/MacAppearancePreferences.h"
#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacGradientSlider.h"
#include "design/MacPortraitPreview.h"
#include "design/MacTextButtonStyle.h"
#include "design/MacThemeColour.h"
#include "platform/StringTable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace MacThemeColour;

namespace {

constexpr int RowSpacing = 10;  // fixed
constexpr int PreviewSpacing = 12;  // fixed
constexpr qreal TitleFontSize = 13;  // the body text style
constexpr qreal ColourFontSize = 12;  // the callout text style
constexpr int LowestBrightness = 30;
constexpr int MiddleBrightness = 60;
constexpr int HighestBrightness = 90;
constexpr int GradientBrightness = 50;
constexpr int HueGradientStep = 5;

// The hue track is the same at every brightness.
QList<QColor> hueGradient()
{
    QList<QColor> colours;
    for (int hue = 0; hue <= 100; hue += HueGradientStep)
        colours.append(colour(fromHueBrightness(hue, GradientBrightness)));
    return colours;
}

void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
}

}  // namespace

MacThemeColourControl::MacThemeColourControl(MacAppearancePreferences* appearance, QWidget* parent)
    : QWidget(parent)
    , m_appearance(appearance)
    , m_title(new QLabel(localized(QT_TRANSLATE_NOOP("MacPolish", "Theme colour"), "MacPolish"), this))
    , m_reset(
          new MacButton(localized(QT_TRANSLATE_NOOP("MacPolish", "Reset"), "MacPolish"), MacTextButtonStyle {}, this))
    , m_hueSlider(new MacGradientSlider(localized(QT_TRANSLATE_NOOP("MacPolish", "Hue"), "MacPolish"), this))
    , m_brightnessSlider(
          new MacGradientSlider(localized(QT_TRANSLATE_NOOP("MacPolish", "Brightness"), "MacPolish"), this))
    , m_face(new MacPortraitPreview(this))
    , m_colourText(new QLabel(this))
{
    m_title->setFont(macFont(TitleFontSize, QFont::DemiBold));
    m_reset->setObjectName(u"mac-theme-reset"_s);
    m_hueSlider->setObjectName(u"mac-theme-hue"_s);
    m_hueSlider->setRange(0, 100);
    m_hueSlider->setColours(hueGradient());
    m_brightnessSlider->setObjectName(u"mac-theme-brightness"_s);
    m_brightnessSlider->setRange(LowestBrightness, HighestBrightness);
    m_colourText->setFont(macFont(ColourFontSize, QFont::Normal));
    m_colourText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* header = new QHBoxLayout;
    header->addWidget(m_title);
    header->addStretch();
    header->addWidget(m_reset);
    auto* preview = new QHBoxLayout;
    preview->setSpacing(PreviewSpacing);
    preview->addWidget(m_face);
    preview->addWidget(m_colourText, 1);
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(RowSpacing);
    rows->addLayout(header);
    rows->addWidget(m_hueSlider);
    rows->addWidget(m_brightnessSlider);
    rows->addLayout(preview);

    connect(m_reset, &QAbstractButton::clicked, this, &MacThemeColourControl::reset);
    connect(m_hueSlider, &MacGradientSlider::changeRequested, this, &MacThemeColourControl::changeHue);
    connect(m_brightnessSlider, &MacGradientSlider::changeRequested, this, &MacThemeColourControl::changeBrightness);
    connect(appearance, &MacAppearancePreferences::themeColourChanged, this,
            &MacThemeColourControl::storedColourChanged);
    MacEnvironment::observe(this, [this] { refreshColours(); });
    refresh();
}

int MacThemeColourControl::hue() const
{
    return m_hue.value_or(hueBrightness(m_appearance->themeColour()).hue);
}

int MacThemeColourControl::brightness() const
{
    return m_brightness.value_or(hueBrightness(m_appearance->themeColour()).brightness);
}

void MacThemeColourControl::changeHue(int hue)
{
    m_hue = hue;
    if (!m_brightness)
        m_brightness = hueBrightness(m_appearance->themeColour()).brightness;
    storeHeldColour();
}

void MacThemeColourControl::changeBrightness(int brightness)
{
    m_brightness = brightness;
    if (!m_hue)
        m_hue = hueBrightness(m_appearance->themeColour()).hue;
    storeHeldColour();
}

void MacThemeColourControl::storeHeldColour()
{
    m_appearance->setThemeColour(fromHueBrightness(hue(), brightness()));
    refresh();  // the held values changed even when the stored colour did not
}

void MacThemeColourControl::reset()
{
    m_hue.reset();
    m_brightness.reset();
    m_appearance->setThemeColour(DefaultHex.toString());
    refresh();
}

void MacThemeColourControl::storedColourChanged(const QString& hex)
{
    if (m_hue && m_brightness && fromHueBrightness(*m_hue, *m_brightness) != hex) {
        m_hue.reset();
        m_brightness.reset();
    }
    refresh();
}

void MacThemeColourControl::refresh()
{
    const QString hex = m_appearance->themeColour();
    const int shownHue = hue();
    const int shownBrightness = brightness();
    const QColor knob = colour(hex);

    m_hueSlider->setValue(shownHue);
    m_hueSlider->setKnob(knob);
    m_brightnessSlider->setValue(shownBrightness);
    m_brightnessSlider->setKnob(knob);
    m_brightnessSlider->setColours({colour(fromHueBrightness(shownHue, LowestBrightness)),
                                    colour(fromHueBrightness(shownHue, MiddleBrightness)),
                                    colour(fromHueBrightness(shownHue, HighestBrightness))});
    m_brightnessSlider->setValueText(QString::number(shownBrightness) + u'%');
    const bool isDefault = hex == DefaultHex;
    m_reset->setEnabled(!isDefault);
    m_colourText->setText(isDefault ? localized(QT_TRANSLATE_NOOP("MacPolish", "Default"), "MacPolish") : hex);
}

void MacThemeColourControl::refreshColours()
{
    const MacDrawingAppearance appearance = MacDrawingAppearance::of(this);
    setTextColour(m_title, MacPalette::ink.resolve(appearance));
    setTextColour(m_colourText, MacPalette::inkSecondary.resolve(appearance));
}
