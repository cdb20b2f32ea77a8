/*
 * Turns pointer, keyboard and accessibility input into press-began and press-ended calls on the
 * thread's model. Pointer events drive m_pointerHeld: a left press inside the hit area sets it,
 * and a release, hiding, disabling or window deactivation clears it through endPointerPress(). The
 * clicked signal arrives separately in activate(), which uses the model's record of the last
 * release to tell a click that ends a pointer press from one that stands alone.
 */
#include "threaddetail/detail/DictationPressButton.h"

#include "threaddetail/detail/ComposerStyles.h"
#include "threads/MacThreadModel.h"

#include <QMouseEvent>

DictationPressButton::DictationPressButton(MacThreadModel* model, QWidget* parent)
    : MacButton(QString(), ComposerStyles::dictation(false, true), parent)
    , m_model(model)
{
    connect(this, &QAbstractButton::clicked, this, &DictationPressButton::activate);
}

void DictationPressButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hitButton(event->position().toPoint())) {
        m_pointerHeld = true;
        pressChanged();
    }
    MacButton::mousePressEvent(event);
}

void DictationPressButton::mouseMoveEvent(QMouseEvent* event)
{
    // A press refused at first, for instance while the voice draft has no text yet, can still
    // begin on a later move.
    if (m_pointerHeld)
        pressChanged();
    MacButton::mouseMoveEvent(event);
}

void DictationPressButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Ended before the button's own handling, which may click: the click then finds the release.
    if (event->button() == Qt::LeftButton)
        endPointerPress();
    MacButton::mouseReleaseEvent(event);
}

void DictationPressButton::hideEvent(QHideEvent* event)
{
    endPointerPress();
    MacButton::hideEvent(event);
}

bool DictationPressButton::event(QEvent* event)
{
    // Widgets inside a window hear of its deactivation only as this event, not as an activation change.
    if (event->type() == QEvent::WindowDeactivate)
        endPointerPress();
    return MacButton::event(event);
}

void DictationPressButton::changeEvent(QEvent* event)
{
    // A disabled button gets no release either.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        endPointerPress();
    MacButton::changeEvent(event);
}

void DictationPressButton::pressChanged()
{
    if (!m_model || !m_model->canReply())
        return;
    const std::optional<VoiceDraft>& voice = m_model->voice();
    // A draft without text blocks a new press; no draft, or one whose text is set, lets it begin.
    if (!voice || voice->text)
        m_model->dictationPressBegan();
}

void DictationPressButton::endPointerPress()
{
    if (!m_pointerHeld)
        return;
    // Cleared before the model is called, so a second ending event, such as a hide after the
    // release, returns above.
    m_pointerHeld = false;
    if (m_model)
        m_model->dictationPressEnded();
}

void DictationPressButton::activate()
{
    if (!m_model)
        return;
    const MacTalkPress& press = m_model->dictationPress();
    if (press.down)
        return;
    const double now = m_model->voiceHooks().monotonicNow();
    const std::optional<MacTalkPress::Release>& released = press.lastRelease;
    // With a release at 10.0 s, a click at 10.1 s belongs to that press and is dropped; one at
    // 10.5 s counts as a tap. Releases of other inputs do not suppress the click.
    if (released && released->input == MacTalkInput::primary && now - released->instant < MacTalkPress::RepressInterval)
        return;
    m_model->dictationPressBegan();
    m_model->dictationPressEnded();
}
