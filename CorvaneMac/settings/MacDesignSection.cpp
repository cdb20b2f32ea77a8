/*
 * Builds a foldable card of appearance controls and keeps it in step with the appearance
 * preferences. A control's request goes to the preferences, whose change signals run refresh,
 * which writes the stored values back into the controls. Colours and sizes take another path: they
 * come from the surrounding environment and are renewed by its observer. The card must be built
 * before anything is connected to it or refreshed, since building it creates the controls that the
 * refresh methods use without null checks.
 */
#include "settings/MacDesignSection.h"

#include "design/LayoutMetrics.h"
#include "design/MacButton.h"
#include "design/MacCard.h"
#include "design/MacEnvironment.h"
#include "design/MacGlassThemePicker.h"
#include "design/MacGradientSlider.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSegmented.h"
#include "design/MacSwitch.h"
#include "design/MacSymbol.h"
#include "design/MacTextButtonStyle.h"
#include "design/MacTextLabel.h"
#include "design/MacThemeColourControl.h"
#include "design/MacUIScale.h"
#include "platform/StringTable.h"
#include "settings/detail/DesignRowParts.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacKeyEquivalent.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPanelState.h"
#include "voices/MacDisclosureHeader.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal HeaderSpacing = 6;

QString keys(MacKeyEquivalent equivalent)
{
    return macKeySequence(equivalent).toString(QKeySequence::NativeText);
}

// A zoom button: the secondary icon style with its symbol at the row's icon size in the row's frame.
MacButton* zoomButton(const QString& symbol, const QString& label, const QString& help, const QString& identifier)
{
    // The style is a function of state and environment, so the secondary style can be wrapped: it
    // makes the face, then font and minimum size are replaced. The sizes are worked out from the
    // scale passed in at each call, which is why refreshMetrics does not touch these buttons. The
    // base style is captured by value because the button keeps the function after this one
    // returns.
    const MacButtonStyle secondary = MacSecondaryButtonStyle{.icon = true};
    auto* button = new MacButton(QString(), [secondary](const MacButtonState& state,
                                                        const MacControlEnvironment& environment) {
        const auto metrics = MacDesignSection::WindowScaleMetrics::at(environment.scale);
        MacButtonFace face = secondary(state, environment);
        face.font = macFont(metrics.iconPoints, QFont::DemiBold);
        face.minimumWidth = metrics.iconFrame.width();
        face.minimumHeight = metrics.iconFrame.height();
        return face;
    });
    button->setIcon(macSymbol(symbol));
    button->setAccessibleName(label);
    button->setToolTip(help);
    button->setObjectName(identifier);
    MacInteractiveRegions::setInteractive(button);
    return button;
}

}  // namespace

MacDesignSection::WindowScaleMetrics MacDesignSection::WindowScaleMetrics::at(double scale)
{
    // The values fill the struct by position, so their order must match its fields: spacing, icon
    // points, icon frame, hint points, reset points. The base numbers repeat the defaults in the
    // struct and must be changed together with them.
    return {scaledSize(6, scale), scaledSize(11, scale), QSizeF(scaledSize(24, scale), scaledSize(22, scale)),
            scaledSize(10, scale), scaledSize(12, scale)};
}

int MacDesignSection::snappedScale(int percent)
{
    // Dividing by 5.0 keeps the fraction that integer division would drop: 88 gives 17.6, rounds
    // to 18 and becomes 90, while 87 gives 17.4 and becomes 85. A whole percent never lands on an
    // exact half, as fifths end in .0, .2, .4, .6 or .8.
    return int(std::round(percent / 5.0)) * 5;
}

QString MacDesignSection::zoomOutHelp()
{
    return localized("Zoom Out (%1)", "MacPolish").arg(keys(MacKeyEquivalent::zoomOut));
}

QString MacDesignSection::actualSizeHelp()
{
    return localized("Actual Size (%1)", "MacPolish").arg(keys(MacKeyEquivalent::actualSize));
}

QString MacDesignSection::zoomInHelp()
{
    return localized("Zoom In (%1)", "MacPolish").arg(keys(MacKeyEquivalent::zoomIn));
}

QString MacDesignSection::keyHintText()
{
    // The order matches the buttons in the row: out, actual size, in.
    return QStringList{keys(MacKeyEquivalent::zoomOut), keys(MacKeyEquivalent::actualSize),
                       keys(MacKeyEquivalent::zoomIn)}
        .join(u"  "_s);
}

// m_header is constructed from m_showsDesign, so the flag has to stay declared before the header
// in the class; members are initialized in declaration order, whatever the order written here.
MacDesignSection::MacDesignSection(MacAppearancePreferences* appearance, bool showsDesign, QWidget* parent)
    : QWidget(parent)
    , m_appearance(appearance)
    , m_showsDesign(new MacDisclosureFlag(showsDesign, this))
    , m_header(new MacDisclosureHeader(localized("Design", "MacPolish"), m_showsDesign, u"mac-design"_s))
{
    setObjectName(u"settings-design"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(HeaderSpacing));
    column->addWidget(m_header);
    // Sets m_card and the control pointers, so it has to run before the connections and the
    // refresh below.
    column->addWidget(buildCard());
    MacInteractiveRegions::setInteractive(m_header);

    connect(m_showsDesign, &MacDisclosureFlag::openChanged, m_card, &QWidget::setVisible);
    // The signal only covers later changes; the starting state has to be applied by hand.
    m_card->setVisible(m_showsDesign->isOpen());
    connect(m_appearance, &MacAppearancePreferences::backdropOpacityChanged, this, &MacDesignSection::refresh);
    connect(m_appearance, &MacAppearancePreferences::panelLayoutChanged, this, &MacDesignSection::refresh);
    connect(m_appearance, &MacAppearancePreferences::uiScalePercentChanged, this, &MacDesignSection::refresh);
    connect(m_appearance, &MacAppearancePreferences::flagChanged, this, &MacDesignSection::refresh);
    refresh();
    // Theme colours and the UI scale reach the widget through its environment, so they are renewed
    // here and not in refresh.
    MacEnvironment::observe(this, [this] {
        refreshColours();
        refreshMetrics();
    });
}

QWidget* MacDesignSection::buildCard()
{
    auto* card = new MacCard;
    m_card = card;
    card->addWidget(new MacGlassThemePicker(m_appearance));

    m_backdrop = new MacGradientSlider(localized("Glass opacity", "MacPolish"));
    m_backdrop->setObjectName(u"mac-backdrop"_s);
    m_backdrop->setRange(0, 100);
    connect(m_backdrop, &MacGradientSlider::changeRequested, m_appearance, &MacAppearancePreferences::setBackdropOpacity);
    card->addWidget(m_backdrop);

    // Each option carries its layout as an int inside the QVariant. The handler below casts it
    // back, and refresh has to wrap the current layout in the same way, or no option would compare
    // equal to it.
    const QList<MacSegmented::Option> layouts{
        {QVariant::fromValue(int(MacPanelLayout::portrait)), localized("Portrait", "MacPolish")},
        {QVariant::fromValue(int(MacPanelLayout::textOnly)), localized("Text only", "MacPolish")},
        {QVariant::fromValue(int(MacPanelLayout::pill)), localized("Pill strip", "MacPolish")},
    };
    m_layout = new MacSegmented(localized("Layout", "MacPolish"), layouts);
    m_layout->setObjectName(u"mac-layout"_s);
    connect(m_layout, &MacSegmented::selectionRequested, this, [this](const QVariant& value) {
        const auto layout = MacPanelLayout(value.toInt());
        m_appearance->setPanelLayout(layout);
        MacPanelState* panel = MacEnvironment::value<MacPanelStateKey>(this);
        // The folding hangs on the user's choice in this control. A layout changed elsewhere only
        // moves the selection through refresh and does not collapse the panel. Without a panel in
        // the environment the layout is still stored.
        if (layout == MacPanelLayout::pill && panel)
            panel->hooks().collapse();
    });
    card->addWidget(m_layout);

    m_scale = new MacGradientSlider(localized("Window scale", "MacPolish"));
    m_scale->setObjectName(u"mac-window-scale"_s);
    m_scale->setRange(MacAppearancePreferences::LowestUIScale, MacAppearancePreferences::HighestUIScale);
    // Snapped before it is stored, so a drag to 88 asks for 90. The zoom buttons and the reset do
    // not pass through this snapping.
    connect(m_scale, &MacGradientSlider::changeRequested, m_appearance,
            [this](int percent) { m_appearance->setUIScalePercent(snappedScale(percent)); });
    card->addWidget(m_scale);
    card->addWidget(buildWindowScaleRow());

    card->addWidget(flagSwitch("Show Mirel portrait", u"mac-show-portrait"_s, MacAppearanceFlag::showPortrait));
    card->addWidget(flagSwitch("Greyscale face", u"mac-greyscale-face"_s, MacAppearanceFlag::greyscaleFace));
    card->addWidget(flagSwitch("Amp hair colour while speaking", u"mac-hair-glow-on-speak"_s,
                               MacAppearanceFlag::hairGlowOnSpeak));
    card->addWidget(new MacThemeColourControl(m_appearance));
    card->addWidget(flagSwitch("Accent colours", u"mac-accent-colours"_s, MacAppearanceFlag::accentColours));
    card->addWidget(flagSwitch("Low resource mode", u"mac-low-resource"_s, MacAppearanceFlag::lowResource));
    auto* note = new MacTextLabel(localized("A still portrait and no idle animation. The glow stays on while Mirel "
                                            "speaks. Also on when Reduce Motion is on.",
                                            "MacPolish"),
                                  MacTextLabel::Font::callout, MacPalette::inkSecondary);
    note->wrapping();
    card->addWidget(note);
    return card;
}

QWidget* MacDesignSection::buildWindowScaleRow()
{
    m_windowScaleRow = new QWidget;
    m_windowScaleRow->setObjectName(u"mac-window-scale-row"_s);
    m_zoomOut = zoomButton(u"minus"_s, localized("Zoom Out", "MacPolish"), zoomOutHelp(), u"mac-window-scale-out"_s);
    connect(m_zoomOut, &QAbstractButton::clicked, m_appearance, &MacAppearancePreferences::zoomOut);
    const MacButtonStyle text = MacTextButtonStyle();
    // Wraps the text style as zoomButton wraps the secondary one: only the font is replaced, at
    // the scale given on each call.
    m_reset = new MacButton(localized("100%"), [text](const MacButtonState& state,
                                                       const MacControlEnvironment& environment) {
        MacButtonFace face = text(state, environment);
        face.font = macFont(WindowScaleMetrics::at(environment.scale).resetPoints, QFont::Medium);
        return face;
    });
    m_reset->setObjectName(u"mac-window-scale-reset"_s);
    // The visible "100%" does not say what the button does, so assistive technologies get a full
    // phrase.
    m_reset->setAccessibleName(localized("Reset window scale to 100%", "MacPolish"));
    m_reset->setToolTip(actualSizeHelp());
    MacInteractiveRegions::setInteractive(m_reset);
    connect(m_reset, &QAbstractButton::clicked, m_appearance, [this] { m_appearance->setUIScalePercent(100); });
    m_zoomIn = zoomButton(u"plus"_s, localized("Zoom In", "MacPolish"), zoomInHelp(), u"mac-window-scale-in"_s);
    connect(m_zoomIn, &QAbstractButton::clicked, m_appearance, &MacAppearancePreferences::zoomIn);
    m_hint = new KeyHint(keyHintText());
    m_hint->setObjectName(u"mac-window-scale-hint"_s);

    m_windowScaleLayout = new QHBoxLayout(m_windowScaleRow);
    m_windowScaleLayout->setContentsMargins(0, 0, 0, 0);
    m_windowScaleLayout->addWidget(m_zoomOut, 0, Qt::AlignVCenter);
    m_windowScaleLayout->addWidget(m_reset, 0, Qt::AlignVCenter);
    m_windowScaleLayout->addWidget(m_zoomIn, 0, Qt::AlignVCenter);
    // This stretch is item 3 of the layout, after the three buttons at 0 to 2, and refreshMetrics
    // finds it by that index. Adding or removing an item before it means changing the index there
    // too.
    m_windowScaleLayout->addStretch(1);
    m_windowScaleLayout->addWidget(m_hint, 0, Qt::AlignVCenter);
    return m_windowScaleRow;
}

// Creates a switch for one stored flag and enters it in m_switches, which is how refresh reaches
// it; a switch made without that entry would never show the stored value. The title is the lookup
// key for the string table, not yet translated text.
MacSwitch* MacDesignSection::flagSwitch(const char* title, const QString& identifier, MacAppearanceFlag flag)
{
    auto* toggle = new MacSwitch(localized(title, "MacPolish"));
    toggle->setObjectName(identifier);
    MacInteractiveRegions::setInteractive(toggle);
    connect(toggle, &MacSwitch::flipped, m_appearance, [this, flag](bool on) { m_appearance->saveFlag(flag, on); });
    m_switches.append({toggle, flag});
    return toggle;
}

// Rewrites all controls whichever preference changed. That is needed because some depend on
// others: the enabled state of two switches follows from flags that other switches set.
void MacDesignSection::refresh()
{
    m_backdrop->setValue(m_appearance->backdropOpacity());
    m_backdrop->setValueText(QString::number(m_appearance->backdropOpacity()) + u'%');
    m_layout->setSelection(QVariant::fromValue(int(m_appearance->panelLayout())));
    const int scale = m_appearance->uiScalePercent();
    m_scale->setValue(scale);
    m_scale->setValueText(QString::number(scale) + u'%');
    // Each zoom button is disabled at its own end of the range, and the reset when the scale is
    // already 100.
    m_zoomOut->setEnabled(scale > MacAppearancePreferences::LowestUIScale);
    m_reset->setEnabled(scale != 100);
    m_zoomIn->setEnabled(scale < MacAppearancePreferences::HighestUIScale);
    for (const auto& [toggle, flag] : m_switches) {
        toggle->setOn(m_appearance->flag(flag));
        // With the portrait off, both the greyscale and the hair glow switches are disabled. With
        // the portrait on and greyscale on, only the hair glow is. A disabled switch still shows
        // its stored value, so the choice reappears unchanged when it is enabled again.
        if (flag == MacAppearanceFlag::greyscaleFace)
            toggle->setEnabled(m_appearance->showPortrait());
        if (flag == MacAppearanceFlag::hairGlowOnSpeak)
            toggle->setEnabled(m_appearance->showPortrait() && !m_appearance->greyscaleFace());
    }
}

void MacDesignSection::refreshColours()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    // The opacity track runs from faint to stronger ink, while the scale track gets the same ink
    // at both ends and so looks flat.
    m_backdrop->setColours({environment.ink(0.08), environment.ink(0.5)});
    m_scale->setColours({environment.ink(0.18), environment.ink(0.18)});
    m_backdrop->setKnob(Qt::white);
    m_scale->setKnob(Qt::white);
}

void MacDesignSection::refreshMetrics()
{
    // Kept in a member because windowScaleMetrics() hands it out by reference.
    m_metrics = WindowScaleMetrics::at(MacControlEnvironment::of(this).scale);
    m_windowScaleLayout->setSpacing(LayoutMetrics::pixels(m_metrics.spacing));
    // The stretch prefers 4 pixels between buttons and hint, a width that does not follow the
    // scale, and expands to push the hint to the far edge.
    m_windowScaleLayout->itemAt(3)->spacerItem()->changeSize(LayoutMetrics::pixels(4), 0, QSizePolicy::Expanding);
    m_hint->setPoints(m_metrics.hintPoints);
}
