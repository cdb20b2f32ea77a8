/*
 * Shows a MacStripContent as the strip: a row with the face, the status and the buttons, a grip at
 * the left edge, glass behind and a rim and an optional light in front. Data comes in through
 * apply, which compares the new value with the last one and updates the groups of parts that have
 * a changed field. Clicks go out through the actions of the value shown at that moment. Pinning, a
 * resize and a new layout each report the interactive regions again. The backdrop, grip, rim,
 * light and expanding button lie outside the row, so placeLayers positions them by hand.
 */
#include "strip/MacStripContentView.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassRim.h"
#include "design/MacMotion.h"
#include "design/MacPanelBackdrop.h"
#include "design/MacSymbol.h"
#include "design/MacTransition.h"
#include "design/PlainText.h"
#include "home/MacGlassPillButtonStyle.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPinButton.h"
#include "speaker/MacGlowVisualModel.h"
#include "speaker/PerimeterLight.h"
#include "speaker/PerimeterLightOverlay.h"
#include "strip/MacFloatingGrip.h"
#include "strip/MacGripDots.h"
#include "strip/MacFloatingWindow.h"
#include "strip/MacStripController.h"
#include "strip/detail/FaceButton.h"
#include "strip/detail/StripParts.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QStackedLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int RowSpacing = 8;
constexpr int ControlSpacing = 5;
// The left padding of 16 leaves room for the grip, which lies outside the row and spans 1 to 17
// across: GripInset, then the width of GripSize. Change the three together.
constexpr QMargins RowPadding(16, 8, 10, 8);
constexpr qreal PlaybackPoints = 11;
constexpr qreal ExpandPoints = 10.5;
constexpr QSize GripSize(16, 24);
constexpr int GripInset = 1;
constexpr qreal FaceSide = 34;
// Expand grows from a little smaller about its centre as it fades in, and shrinks so as it leaves.
constexpr MacTransitionLook ExpandAway{0.94, {0.5, 0.5}, 0};

const char* const StripTable = "MacStrip";

MacGlassPillButton* pillButton(const QString& name, qreal points, QWidget* parent)
{
    auto* button = new MacGlassPillButton(true, QString(), parent);
    button->setObjectName(name);
    button->setLabelPoints(points);
    return button;
}

// The content in one accessibility element named "Corvane", holding its controls.
class StripAccessible final : public QAccessibleWidget {
public:
    explicit StripAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}
};

}  // namespace

// The face gets the member m_now, since the parameter has been moved from by then. The status must
// exist before the button that takes it, and the grip before the dots that are its children.
MacStripContentView::MacStripContentView(std::function<double()> now,
                                         std::function<void(const QList<QRectF>&)> regions, QWidget* parent)
    : QWidget(parent)
    , m_now(std::move(now))
    , m_regions(std::move(regions))
    , m_backdrop(new MacPanelBackdrop(nullptr, this))
    , m_rim(new MacGlassRim(this))
    , m_row(new QHBoxLayout(this))
    , m_face(new FaceButton(m_now, FaceButton::Scaling::uiScale, this))
    , m_status(new StripStatusView(this))
    , m_open(new StripOpenButton(m_status, this))
    , m_grip(new MacFloatingGrip(StripTable, this))
    , m_dots(new MacGripDots(m_grip))
{
    registerAccessibleInterface<MacStripContentView, StripAccessible>();
    setObjectName(u"strip-content"_s);
    setAccessibleName(u"Corvane"_s);
    m_face->setObjectName(u"strip-talk"_s);
    m_backdrop->setCornerRadius(CornerRadius);
    m_rim->setCornerRadius(CornerRadius);
    // The rim is raised over the whole view, so without this it would take the clicks meant for
    // the controls below it.
    m_rim->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_row->setContentsMargins(RowPadding);
    m_row->setSpacing(RowSpacing);
    m_row->addWidget(m_face, 0, Qt::AlignVCenter);
    m_row->addWidget(m_status, 1);
    m_row->addLayout(buildControls());
    // The status is the label of the expanding button: the button lies over it and takes its clicks.
    m_open->setAccessibleDescription(localized("Opens the full Corvane panel", StripTable));
    m_open->setToolTip(localized("Expand to the full panel", StripTable));

    m_grip->setFixedSize(GripSize);
    (new QStackedLayout(m_grip))->addWidget(m_dots);
    // The first apply neither hovers nor is key, so its fade goes from 0 to 0 and the dots start
    // out unseen.
    m_dots->setOpacity(0);
    for (QVariantAnimation* fade : {&m_playbackFade, &m_dotsFade})
        fade->setEndValue(1.0);
    m_dotsFade.setEasingCurve(MacMotion::quick().curve);
    // The motion's duration is in seconds and the animation's in milliseconds.
    m_dotsFade.setDuration(int(MacMotion::quick().duration * 1000));
    connect(&m_dotsFade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_dots->setOpacity(value.toReal()); });
    m_playbackFade.setEasingCurve(MacMotion::brief().curve);
    m_playbackFade.setDuration(int(MacMotion::brief().duration * 1000));
    // Only faded buttons draw through an effect; at full opacity they draw straight to the window.
    connect(&m_playbackFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal opacity = value.toReal();
        for (MacGlassPillButton* button : {m_mute, m_skip}) {
            if (opacity >= 1) {
                // The button owns its effect, and setting none deletes it. The next fade below 1
                // therefore finds no effect and makes a new one, one for each button, since an
                // effect can serve only one widget.
                button->setGraphicsEffect(nullptr);
                continue;
            }
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
            if (!effect) {
                effect = new QGraphicsOpacityEffect(button);
                button->setGraphicsEffect(effect);
            }
            effect->setOpacity(opacity);
        }
    });

    // The handlers read m_shown when the click comes, so they call the actions of the latest
    // content without being connected again. They need m_shown to hold a value, which the apply at
    // the end of the constructor sees to.
    connect(m_face, &QAbstractButton::clicked, this, [this] { m_shown->actions.talk(); });
    connect(m_open, &QAbstractButton::clicked, this, [this] { m_shown->actions.expand(); });
    connect(m_pin, &QAbstractButton::clicked, this, [this] { m_shown->actions.pin(); });
    connect(m_mute, &QAbstractButton::clicked, this, [this] { m_shown->actions.mute(); });
    connect(m_skip, &QAbstractButton::clicked, this, [this] { m_shown->actions.skip(); });
    connect(m_expand, &QAbstractButton::clicked, this, [this] { m_shown->actions.expand(); });
    MacEnvironment::observe(this, [this] {
        m_lowResource = MacEnvironment::value<MacLowResourceKey>(this);
        m_backdrop->setLevel(MacEnvironment::value<MacGlassKey>(this));
    });
    // With nothing shown before, every field counts as changed, so each part gets its first state
    // here. This also calls the regions callback, which must therefore be ready to run before the
    // constructor returns.
    apply({});
}

QHBoxLayout* MacStripContentView::buildControls()
{
    // The controls sit in a layout of their own, not a widget: every control is a direct child
    // of the view, so its fade is drawn in place.
    auto* row = new QHBoxLayout;
    row->setSpacing(ControlSpacing);
    m_pin = new MacPinButton(u"strip-pin"_s, this);
    row->addWidget(m_pin, 0, Qt::AlignVCenter);
    m_mute = pillButton(u"strip-mute"_s, PlaybackPoints, this);
    m_skip = pillButton(u"strip-skip"_s, PlaybackPoints, this);
    m_skip->setIcon(macSymbol(u"forward.end.fill"_s));
    m_skip->setAccessibleName(localized("Skip", StripTable));
    // They stay clickable through a pinned strip, faded or not.
    for (MacGlassPillButton* button : {m_mute, m_skip}) {
        row->addWidget(button, 0, Qt::AlignVCenter);
        MacInteractiveRegions::setInteractive(button);
    }
    m_expand = pillButton(u"strip-expand"_s, ExpandPoints, this);
    m_expand->setIcon(macSymbol(u"arrow.up.left.and.arrow.down.right"_s));
    m_expand->setAccessibleName(localized("Expand", StripTable));
    m_expand->setAccessibleDescription(localized("Opens the full Corvane panel", StripTable));
    m_expand->setToolTip(localized("Expand to the full panel", StripTable));
    MacInteractiveRegions::setInteractive(m_expand);
    // A pinned strip has no Expand: once it has gone, the other controls close up to the edge.
    row->addWidget(m_expand, 0, Qt::AlignVCenter);
    // The sizes are fixed once, so swapping the mute icon later does not shift the row.
    for (QWidget* control : std::initializer_list<QWidget*>{m_pin, m_mute, m_skip, m_expand})
        control->setFixedSize(control->sizeHint());
    return row;
}

QSize MacStripContentView::sizeHint() const
{
    return MacStripController::StripSize.toSize();
}

void MacStripContentView::apply(const MacStripContent& content)
{
    // From here m_shown is the new content, while `last` keeps the old one for the comparisons and
    // is empty on the first call.
    const std::optional<MacStripContent> last = std::exchange(m_shown, content);
    // Takes a pointer to a member and compares that field in the two values; it is true for any
    // field when there is no last value.
    const auto changed = [&last, &content](auto field) { return !last || content.*field != (*last).*field; };

    if (changed(&MacStripContent::pinned))
        applyPinned(content.pinned);
    if (changed(&MacStripContent::pinned) || changed(&MacStripContent::key) || changed(&MacStripContent::hovering)) {
        // Pinned, the glass never counts as focused, even under the pointer. Hovering still brings
        // mute and skip back to full opacity below.
        const bool focused = !content.pinned && (content.key || content.hovering);
        m_backdrop->setFocused(focused);
        MacEnvironment::write<MacPanelFocusedKey>(this, focused);
        m_pin->setPinned(content.pinned);
        m_pin->setRevealed(content.hovering);
        fadeTo(m_dotsFade, m_dots->opacity(), content.hovering || content.key ? 1 : 0);
        fadeTo(m_playbackFade, m_playbackOpacity, content.playbackOpacity());
        // Stored only after fadeTo has used the old value as its start. Pinning with the pointer
        // elsewhere fades from 1.0 to 0.36, and the next change starts from 0.36.
        m_playbackOpacity = content.playbackOpacity();
    }
    // The still face redraws at every new moment; the moving one keeps its own clock.
    const bool stillMoment = !content.liveClockVisible
        && (changed(&MacStripContent::now) || changed(&MacStripContent::elapsed)
            || changed(&MacStripContent::playbackEyes));
    if (stillMoment || changed(&MacStripContent::talk) || changed(&MacStripContent::cue)
        || changed(&MacStripContent::moving) || changed(&MacStripContent::liveClockVisible)
        || changed(&MacStripContent::glowVisuals) || changed(&MacStripContent::shortcutBadge)
        || changed(&MacStripContent::shortcutSpoken))
        presentFace(content);
    if (changed(&MacStripContent::status) || changed(&MacStripContent::icons)
        || changed(&MacStripContent::hasOutputNotice)) {
        m_status->present(content);
        m_open->setAccessibleName(content.openLabel());
    }
    if (changed(&MacStripContent::muted) || changed(&MacStripContent::canMute) || changed(&MacStripContent::canSkip)
        || changed(&MacStripContent::skipUnavailable))
        applyPlayback(content);
    // After the grip's transition, which lets a part that comes in take clicks.
    if (changed(&MacStripContent::interactiveGrip) || changed(&MacStripContent::pinned))
        m_grip->setAttribute(Qt::WA_TransparentForMouseEvents, !content.interactiveGrip || content.pinned);
    const bool glowSwitched = changed(&MacStripContent::glowVisuals) || changed(&MacStripContent::glowEnabled);
    // Reading `last` is sound here: without a last value glowSwitched is already true, and the
    // rest of the condition is not evaluated.
    if (glowSwitched || changed(&MacStripContent::pools) || content.status.isOpening != last->status.isOpening)
        applyGlow(content, glowSwitched);
    // Comes last, so that the regions are collected after applyPinned has switched which controls
    // are interactive.
    if (changed(&MacStripContent::pinned))
        reportRegions();
}

void MacStripContentView::applyPinned(bool pinned)
{
    // Pinned, the status stands alone; unpinned, it labels the button that expands the strip.
    m_open->setVisible(!pinned);
    MacInteractiveRegions::setInteractive(m_open, !pinned);
    // The attribute and the interactive flag change together: the first keeps Qt from giving
    // clicks to a pinned face, the second is for the regions reported at the end of apply.
    m_face->setAttribute(Qt::WA_TransparentForMouseEvents, pinned);
    MacInteractiveRegions::setInteractive(m_face, !pinned);
    MacInteractiveRegions::setInteractive(m_expand, !pinned);
    MacInteractiveRegions::setInteractive(m_grip, !pinned);
    // Both come and go with the strip's spring, keeping their place until they have gone.
    const bool animated = !m_lowResource && isVisible();
    MacTransition::of(m_expand, MacMotion::spring(), ExpandAway).setShown(!pinned, animated);
    MacTransition::of(m_grip, MacMotion::spring()).setShown(!pinned, animated);
}

void MacStripContentView::presentFace(const MacStripContent& content)
{
    // The values go by position, and elapsed, playbackEyes and now are all doubles, so swapping
    // two of them would still compile.
    m_face->setPortrait({FaceSide, content.liveClockVisible, content.moving, content.cue, content.glowVisuals,
                         content.elapsed, content.playbackEyes, content.now, false});
    m_face->setEnabled(content.talk.enabled);
    m_face->setAccessibleName(content.talk.title);
    m_face->setAccessibleDescription(content.faceHint());
    setPlainToolTip(m_face, content.faceHelp());
}

void MacStripContentView::applyPlayback(const MacStripContent& content)
{
    m_mute->setIcon(macSymbol(content.muted ? u"speaker.slash.fill"_s : u"speaker.wave.2"_s));
    m_mute->setPillSelected(content.muted);
    m_mute->setEnabled(content.canMute);
    const QString muteLabel = content.muted ? localized("Unmute", StripTable) : localized("Mute", StripTable);
    m_mute->setAccessibleName(muteLabel);
    m_mute->setToolTip(muteLabel);
    m_skip->setEnabled(content.canSkip);
    // The reason skip is unavailable replaces the help text only; the accessible name stays
    // "Skip".
    setPlainToolTip(m_skip, content.skipUnavailable.value_or(localized("Skip", StripTable)));
}

void MacStripContentView::applyGlow(const MacStripContent& content, bool switched)
{
    // One level above zero is enough: 0, 0.4, 0 is lit, while an empty list or all zeros is not.
    // This matters only without a glow model, which otherwise takes precedence.
    const bool lit = std::any_of(content.pools.cbegin(), content.pools.cend(), [](double level) { return level > 0; });
    if (content.glowVisuals) {
        // The overlay's switch is fixed for its life: a new model or state makes a new one.
        if (switched || !qobject_cast<PerimeterLightOverlay*>(m_glow)) {
            delete m_glow;
            m_glow = new PerimeterLightOverlay(content.glowVisuals, content.glowEnabled, CornerRadius, this);
        }
    } else if (lit) {
        // The cast gives null both when there is no light and when the present one is an overlay
        // left from a glow model; either way a fixed light is made. An existing fixed light is
        // kept and only gets new levels.
        auto* light = qobject_cast<PerimeterLight*>(m_glow);
        if (!light) {
            delete m_glow;
            light = new PerimeterLight(CornerRadius, this);
            light->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_glow = light;
        }
        light->setLevels(content.pools, content.status.isOpening);
    } else {
        delete m_glow;
        // Cleared so that placeLayers and the check below do not touch the deleted light.
        m_glow = nullptr;
    }
    placeLayers();
    // A child made after its parent is on screen stays hidden until it is shown itself.
    if (m_glow)
        m_glow->show();
}

void MacStripContentView::fadeTo(QVariantAnimation& fade, qreal from, qreal to)
{
    fade.stop();
    // Jumps go through the same animation, run for no time.
    const bool animated = !m_lowResource && isVisible() && from != to;
    // Without animation both ends are the target. Under low resources a fade from 1.0 to 0.36 runs
    // from 0.36 to 0.36.
    fade.setStartValue(animated ? from : to);
    fade.setEndValue(to);
    const int duration = fade.duration();
    if (!animated)
        fade.setDuration(0);
    // With a duration of 0 the animation ends inside start, so the real duration can be put back
    // at once for the next fade.
    fade.start();
    fade.setDuration(duration);
}

void MacStripContentView::placeLayers()
{
    // Under the row and the grip the body; over them the rim, then the light, neither taking
    // clicks.
    m_backdrop->setGeometry(rect());
    m_backdrop->lower();
    m_grip->move(GripInset, (height() - GripSize.height()) / 2);
    // Each raise puts its widget on top of all the others, so the order of these calls is the
    // stacking order: grip, rim, light.
    m_grip->raise();
    m_rim->setGeometry(rect());
    m_rim->raise();
    if (m_glow) {
        m_glow->setGeometry(rect());
        m_glow->raise();
    }
    // The button is not in the row's layout, so it must be laid over the status again whenever the
    // layout moves it.
    m_open->setGeometry(m_status->geometry());
}

void MacStripContentView::resizeEvent(QResizeEvent*)
{
    // Qt lets the layout handle a resize before the widget does, so the status already has its new
    // geometry for the button to copy.
    placeLayers();
    reportRegions();
}

bool MacStripContentView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The layout has just placed the controls again.
    if (event->type() == QEvent::LayoutRequest) {
        // Showing or hiding a control in the row asks for a new layout without resizing the view,
        // so resizeEvent alone would leave the button and the regions at their old places.
        placeLayers();
        reportRegions();
    }
    return handled;
}

void MacStripContentView::reportRegions()
{
    // Calls the callback without checking it, so the constructor must be given one that can be
    // called.
    m_regions(MacInteractiveRegions::collect(*this));
}
