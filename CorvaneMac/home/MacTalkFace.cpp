/*
 * Turns mouse, keyboard and assistive activation of the talk face into press and release calls on
 * the push-to-talk controller, and shows the controller's phase. The pointer sends its press
 * straight away through pointerPress(), while clicks arrive in activate(), which leaves out those
 * the pointer has already served. refresh() derives label, portrait, names and tooltip from the
 * inputs, the environment and the controller; refreshLook() redoes only the pressed and enabled
 * look. Focus travels as ids in the panel state, sent by askForFocus() and answered by
 * followPanelFocus().
 */
#include "home/MacTalkFace.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/PlainText.h"
#include "home/MacFaceButtonStyle.h"
#include "home/MacTalkLabel.h"
#include "platform/StringTable.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "shell/MacPanelState.h"
#include "speaker/MacAnimatedPortraitView.h"
#include "speaker/MacGlowEnvironmentKeys.h"
#include "speaker/MacPortraitArtwork.h"
#include "talk/MacPushToTalk.h"

#include <QKeyEvent>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace {

const char* const Hint = "Tap to record, or hold and release.";

}  // namespace

MacTalkFace::MacTalkFace(MacPushToTalk& talk, QWidget* parent)
    : QAbstractButton(parent)
    , m_talk(talk)
    , m_label(new MacTalkLabel(m_inputs.side, [this](QWidget* label) { return makePortrait(label); }, this))
{
    registerAccessibleInterface<MacTalkFace, ValuedButtonAccessible<MacTalkFace>>();
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, &MacTalkFace::activate);
    connect(this, &QAbstractButton::pressed, this, &MacTalkFace::refreshLook);
    connect(this, &QAbstractButton::released, this, &MacTalkFace::refreshLook);
    connect(&m_talk, &MacPushToTalk::changed, this, &MacTalkFace::refresh);
    connect(&m_focus, &MacPanelFocusFollower::requested, this, &MacTalkFace::followPanelFocus);
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        m_focus.follow(MacEnvironment::value<MacPanelStateKey>(this));
        refresh();
    });
}

void MacTalkFace::setInputs(const Inputs& inputs)
{
    if (inputs == m_inputs)
        return;
    m_inputs = inputs;
    refresh();
}

QString MacTalkFace::accessibleLabel() const
{
    // A reason for being unavailable outranks the recipient's name: the label then falls back to
    // the general text, and the reason is read as the value.
    if (!m_inputs.unavailable && m_inputs.recipientName)
        return localized("Talk to %1").arg(*m_inputs.recipientName);
    return localized("Tap to talk");
}

QString MacTalkFace::accessibleValue() const
{
    return m_inputs.unavailable.value_or(QString());
}

MacAnimatedPortraitView* MacTalkFace::portrait() const
{
    return qobject_cast<MacAnimatedPortraitView*>(m_label->portrait());
}

QWidget* MacTalkFace::makePortrait(QWidget* parent)
{
    // The portrait's clock reads the controller directly, and the face holds the controller by
    // reference, so the controller must outlive both.
    MacPushToTalk* talk = &m_talk;
    auto* view =
        new MacAnimatedPortraitView([talk] { return talk->monotonicNow(); }, MacPortraitArtwork::shared(), parent);
    view->setInputs(portraitInputs());
    return view;
}

// The phase alone is not enough: while it is `recording` but no recorder exists, the portrait is
// told neither that it records nor that it attends.
bool MacTalkFace::isRecording() const
{
    return m_talk.phase() == MacTalkPhase::recording && m_talk.recorder();
}

MacAnimatedPortraitView::Inputs MacTalkFace::portraitInputs() const
{
    const MacTalkPhase phase = m_talk.phase();
    const bool attending =
        phase == MacTalkPhase::permission || phase == MacTalkPhase::opening || phase == MacTalkPhase::thinking;
    return {m_inputs.portraitVisible, m_inputs.moving, MacPortraitCue{isRecording(), attending, false, {}},
            MacEnvironment::value<GlowVisualsKey>(this), 0, std::nullopt};
}

void MacTalkFace::refresh()
{
    m_label->setRecording(isRecording());
    m_label->setPortraitSide(m_environment.scaled(m_inputs.side));
    // portrait() is null when the label holds no such view; a view made later gets its first
    // inputs in makePortrait().
    if (MacAnimatedPortraitView* view = portrait())
        view->setInputs(portraitInputs());
    setObjectName(m_inputs.focusID);
    setAccessibleName(accessibleLabel());
    setAccessibleDescription(localized(Hint));
    if (m_inputs.unavailable)
        setPlainToolTip(this, *m_inputs.unavailable);
    else if (m_talk.shortcutEnabled())
        setPlainToolTip(this, u"Tap to talk ("_s + shortcutBadge(m_talk.shortcutKey()) + u')');
    else
        setPlainToolTip(this, localized("Tap to talk"));
    setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
    updateGeometry();
    refreshLook();
}

void MacTalkFace::refreshLook()
{
    const MacButtonState state{isEnabled(), isDown() || m_environment.forcedPressed(), false};
    MacFaceButtonStyle::apply(*m_label, rect(), MacFaceButtonStyle{}(state));
}

void MacTalkFace::followPanelFocus()
{
    if (m_focus.asksFor(m_inputs.focusID) && isEnabled()) {
        MacPanelFocusFollower::giveFocus(this);
        // Kept apart from Qt's own focus so that changeEvent() still knows the face was given
        // focus through the panel; it stays set until the face is next disabled.
        m_accessibilityFocused = true;
    }
}

void MacTalkFace::askForFocus(const QString& identifier)
{
    if (MacPanelState* panel = m_focus.panel())
        panel->setFocusID(identifier);
}

void MacTalkFace::pointerPress()
{
    askForFocus(m_inputs.focusID);
    // The controller acts on the first press only and installs the monitor that releases it.
    m_talk.press(MacTalkInput::primary, true);
}

void MacTalkFace::activate()
{
    askForFocus(m_inputs.focusID);
    // A mouse click ends here after pointerPress() has already sent its press. While that press is
    // down or only just released, a second pair would count the same click twice. Clicks from the
    // keyboard or from code have no such press and go on.
    const MacTalkPress& press = m_talk.pressState();
    if (press.down || press.justReleased(MacTalkInput::primary, m_talk.monotonicNow()))
        return;
    // No button is being held on this path, so the release follows at once and the pair amounts to
    // a tap.
    m_talk.press(MacTalkInput::primary, false);
    m_talk.release(MacTalkInput::primary);
}

QSize MacTalkFace::sizeHint() const
{
    return m_label->sizeHint();
}

void MacTalkFace::paintEvent(QPaintEvent*)
{
    // The label draws the face; the face keeps no focus ring of its own.
}

void MacTalkFace::resizeEvent(QResizeEvent*)
{
    refreshLook();
}

void MacTalkFace::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    // A request for this face may have been set before it was shown, so the panel's focus id is
    // checked again here.
    followPanelFocus();
}

void MacTalkFace::mousePressEvent(QMouseEvent* event)
{
    // The controller hears of the press before the base class marks the button down and emits
    // `pressed`.
    if (isEnabled() && event->button() == Qt::LeftButton && hitButton(event->position().toPoint()))
        pointerPress();
    QAbstractButton::mousePressEvent(event);
}

void MacTalkFace::mouseMoveEvent(QMouseEvent* event)
{
    if (isEnabled() && (event->buttons() & Qt::LeftButton))
        pointerPress();
    QAbstractButton::mouseMoveEvent(event);
}

void MacTalkFace::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // QAbstractButton clicks on Space by itself; Return and Enter are added here. Repeats are
    // accepted without a click, so holding the key down clicks once and the repeats do not reach
    // the parent.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && isEnabled()) {
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void MacTalkFace::focusOutEvent(QFocusEvent* event)
{
    // Qt moves the focus away before it tells the face that it is disabled.
    if (!isEnabled())
        m_lostFocusToDisable = true;
    QAbstractButton::focusOutEvent(event);
}

void MacTalkFace::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            // Focus may already have been taken by Qt, may still be here, or may have been given
            // through the panel; any one of these counts as held. Only then is the focus passed on
            // to the id for the disabled state, so disabling the face does not pull focus away
            // from another control.
            const bool heldFocus = m_lostFocusToDisable || hasFocus() || m_accessibilityFocused;
            m_lostFocusToDisable = false;
            m_accessibilityFocused = false;
            clearFocus();
            if (heldFocus)
                askForFocus(QString::fromLatin1(DisabledFocusID));
        }
        // Needed on enabling as well as disabling, because the focus policy and the look both
        // depend on it.
        refresh();
    }
    QAbstractButton::changeEvent(event);
}

// QAbstractButton asks this too while it tracks the mouse, so its clicks and the early press in
// mousePressEvent() follow the same test from the style.
bool MacTalkFace::hitButton(const QPoint& position) const
{
    return MacFaceButtonStyle::hits(QRectF(rect()), position);
}
