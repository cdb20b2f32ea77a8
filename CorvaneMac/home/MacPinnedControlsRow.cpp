/*
 * Keeps a row of talk face, mute, skip and layout switcher in step with the hub model and the
 * panel. Hub signals, panel signals, environment changes and new inputs from the host all end in
 * refresh, which reads everything afresh instead of tracking what changed. It also stores the
 * muted state and the skip action that the click handlers use later. Because refresh runs so
 * often, the fade of the playback buttons starts only when its target differs from the last one.
 */
#include "home/MacPinnedControlsRow.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacMotion.h"
#include "design/MacSymbol.h"
#include "design/MacTransition.h"
#include "design/PlainText.h"
#include "home/MacGlassPillButtonStyle.h"
#include "home/MacLayoutSwitcher.h"
#include "home/MacPlaybackHeading.h"
#include "home/MacTalkFace.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "speaker/MacMuteToggle.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int Spacing = 6;
constexpr int MinimumHeight = 30;
constexpr int LeastGap = 4;
constexpr qreal SmallFaceSide = 30;
constexpr qreal SymbolPoints = 11;

}  // namespace

MacPinnedControlsRow::MacPinnedControlsRow(MacHubModel& hub, MacPushToTalk& talk,
                                           std::function<void(MacPanelLayout)> selectLayout, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_face(new MacTalkFace(talk, this))
    , m_buttons(new QWidget(this))
    , m_mute(new MacGlassPillButton(true, QString(), m_buttons))
    , m_skip(new MacGlassPillButton(true, QString(), m_buttons))
    , m_switcher(new MacLayoutSwitcher(MacPanelLayout::portrait, std::move(selectLayout), this))
    , m_faceTransition(new MacTransition(m_face, MacMotion::spring()))
    , m_switcherTransition(new MacTransition(m_switcher, MacMotion::spring()))
{
    registerAccessibleInterface<MacPinnedControlsRow, GroupAccessible>();
    setObjectName(u"home-pinned-controls"_s);
    setMinimumHeight(MinimumHeight);
    // The small face always shows the microphone glyph.
    MacEnvironment::write<MacShowPortraitKey>(m_face, false);
    MacTalkFace::Inputs small;
    small.side = SmallFaceSide;
    m_face->setInputs(small);
    m_mute->setObjectName(u"home-mute"_s);
    m_skip->setObjectName(u"home-skip"_s);
    m_skip->setIcon(macSymbol(u"forward.end.fill"_s));
    m_skip->setAccessibleName(localized("Skip"));
    for (MacGlassPillButton* button : {m_mute, m_skip}) {
        button->setLabelPoints(SymbolPoints);
        MacInteractiveRegions::setInteractive(button);
    }
    connect(m_mute, &QAbstractButton::clicked, this,
            [this] { m_muteTask = MacMuteToggle::click(m_hub, m_mutedShown); });
    connect(m_skip, &QAbstractButton::clicked, this, [this] {
        // The action is the one refresh last took from the hub; it is empty when there is nothing
        // to skip, and the button is then disabled as well.
        if (m_skipAction)
            (*m_skipAction)();
    });

    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(Spacing);
    buttons->addWidget(m_mute);
    buttons->addWidget(m_skip);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Spacing);
    row->addWidget(m_face, 0, Qt::AlignVCenter);
    row->addWidget(m_buttons, 0, Qt::AlignVCenter);
    row->addSpacing(LeastGap);
    row->addStretch(1);
    row->addWidget(m_switcher, 0, Qt::AlignVCenter | Qt::AlignRight);

    // The effect sits on the container of mute and skip, so the face and the switcher keep their
    // own opacity. It changes painting only, and the faded buttons still take clicks. The
    // container owns the effect and the lambda below holds a bare pointer to it, so it must not be
    // replaced while the row lives.
    auto* effect = new QGraphicsOpacityEffect(m_buttons);
    effect->setOpacity(1);
    m_buttons->setGraphicsEffect(effect);
    m_fade.setEasingCurve(MacMotion::brief().curve);
    m_fade.setDuration(int(MacMotion::brief().duration * 1000));
    connect(&m_fade, &QVariantAnimation::valueChanged, this,
            [effect](const QVariant& value) { effect->setOpacity(value.toReal()); });

    // The braced list needs all its member pointers to be of one type; a signal with different
    // parameters has to be connected on its own.
    for (const auto changed : {&MacHubModel::stateChanged, &MacHubModel::recentChanged, &MacHubModel::sessionsChanged,
                               &MacHubModel::localPlaybackChanged, &MacHubModel::speakingChanged,
                               &MacHubModel::outputNoticesChanged, &MacHubModel::pairingChanged})
        connect(&hub, changed, this, &MacPinnedControlsRow::refresh);
    connect(&hub, &MacHubModel::reachableChanged, this, &MacPinnedControlsRow::refresh);
    connect(&hub, &MacHubModel::changingSpeakerChanged, this, &MacPinnedControlsRow::refresh);
    connect(&hub, &MacHubModel::skippingChanged, this, &MacPinnedControlsRow::refresh);
    connect(&hub, &MacHubModel::outputIssueVersionChanged, this, &MacPinnedControlsRow::refresh);
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
}

// Pinned without a sheet and with the pointer outside gives 0.36; the pointer coming inside, or
// the pin presentation ending, gives 1.
qreal MacPinnedControlsRow::buttonsOpacity(bool pinnedWithoutSheet, bool pointerInside)
{
    return pinnedWithoutSheet && !pointerInside ? FadedOpacity : 1.0;
}

void MacPinnedControlsRow::present(const Inputs& inputs)
{
    m_inputs = inputs;
    refresh();
}

void MacPinnedControlsRow::refreshEnvironment()
{
    // The layout and the low-resource setting are stored before refresh runs, since it uses both
    // to place the face and to choose between animating and jumping.
    m_layout = MacEnvironment::value<MacPanelLayoutKey>(this);
    m_lowResource = MacEnvironment::value<MacLowResourceKey>(this);
    if (MacEnvironment::follow(m_panel, MacEnvironment::value<MacPanelStateKey>(this).data(), this) && m_panel) {
        connect(m_panel, &MacPanelState::pinChanged, this, &MacPinnedControlsRow::refresh);
        connect(m_panel, &MacPanelState::pointerInsideChanged, this, &MacPinnedControlsRow::refresh);
        connect(m_panel, &MacPanelState::sheetChanged, this, &MacPinnedControlsRow::refresh);
    }
    refresh();
}

void MacPinnedControlsRow::refresh()
{
    const std::optional<HubState>& state = m_hub.state();
    // Until the hub has a state the row shows the unmuted icon and label; whether mute can be
    // clicked is decided separately by canMute.
    m_mutedShown = state && state->muted;
    m_mute->setIcon(macSymbol(m_mutedShown ? u"speaker.slash.fill"_s : u"speaker.wave.2.fill"_s));
    m_mute->setPillSelected(m_mutedShown);
    m_mute->setEnabled(MacMuteToggle::canMute(m_hub));
    const QString muteLabel = m_mutedShown ? localized("Unmute") : localized("Mute");
    m_mute->setAccessibleName(muteLabel);
    m_mute->setToolTip(muteLabel);

    // The action and the enabled state are taken together, so the button is enabled exactly when
    // the click handler has something to call. An output issue replaces "Skip" as the tooltip,
    // whether or not the button is enabled.
    m_skipAction = m_hub.skipAction();
    m_skip->setEnabled(m_skipAction.has_value());
    setPlainToolTip(m_skip, m_hub.macOutputIssue().value_or(localized("Skip")));

    // The fade and the switcher follow pinnedWithoutSheet, while the face below is given the plain
    // pin. Without a panel the row counts as not pinned, so the buttons are opaque and the
    // switcher is shown.
    const bool pinned = m_panel && m_panel->pinPresentation().pinnedWithoutSheet;
    const bool inside = m_panel && m_panel->pinPresentation().pointerInside;
    fadeButtonsTo(buttonsOpacity(pinned, inside));
    m_switcher->setLayout(m_layout);
    m_switcherTransition->setShown(!pinned, !m_lowResource);

    const bool small = m_layout != MacPanelLayout::portrait;
    MacPlaybackHeading::placeFace(*m_face, *m_faceTransition, m_hub,
                                  {SmallFaceSide, m_inputs.portraitVisible, m_inputs.moving, m_inputs.talkUnavailable},
                                  small, m_panel && m_panel->pin(), !m_lowResource);
}

void MacPinnedControlsRow::fadeButtonsTo(qreal opacity)
{
    // Without this check each hub signal during a fade would restart it. The first target of 1
    // matches the opacity the constructor gave the effect.
    if (opacity == m_targetOpacity)
        return;
    m_targetOpacity = opacity;
    auto* effect = static_cast<QGraphicsOpacityEffect*>(m_buttons->graphicsEffect());
    // The running fade is stopped first; otherwise its next step would overwrite the opacity set
    // directly in low-resource mode.
    m_fade.stop();
    if (m_lowResource) {
        effect->setOpacity(opacity);
        return;
    }
    // The fade starts from the opacity now on screen, so a reversal does not jump: if the pointer
    // enters when a fade towards 0.36 has reached 0.7, the new one runs from 0.7 to 1.
    m_fade.setStartValue(effect->opacity());
    m_fade.setEndValue(opacity);
    m_fade.start();
}
