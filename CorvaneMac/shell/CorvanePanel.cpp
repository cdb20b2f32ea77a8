/*
 * Runs a frameless floating window whose readiness to take the keyboard can change while it is
 * shown. An event filter on the native QWindow sees input before the child widgets: it reports
 * pointer and exposure events as signals and lets handleKey() take the draft's shortcuts through
 * m_hooks. Keys that handleKey() declines go on to the focused widget. Acceptance of focus
 * combines the passive flag with the keyBlocked hook and is sampled in updateKeyAcceptance(),
 * which has to run again when the hook's answer changes.
 */
#include "shell/CorvanePanel.h"

#include "platform/X11WindowHints.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// The keypad flag is left out, so Enter on the keypad counts as unmodified, like Return.
constexpr auto HeldModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool isReturn(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

// An input method is composing text in it.
bool composing(const QTextCursor& cursor)
{
    const QTextLayout* layout = cursor.block().layout();
    // Preedit text lives in the layout and is not yet part of the document; a Return at that point
    // belongs to the input method.
    return layout && !layout->preeditAreaText().isEmpty();
}

// Serves both Qt editor classes, which share these methods but no common text base. A null editor,
// from a cast that failed, gives false so that the caller can try the other class.
template <typename Editor>
bool insertLineFeedInto(Editor* editor)
{
    if (!editor || editor->isReadOnly() || composing(editor->textCursor()))
        return false;
    editor->textCursor().insertText(u"\n"_s);
    return true;
}

}  // namespace

CorvanePanel::CorvanePanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(u"Corvane"_s);
    // Creates the native window now, because windowHandle() is null until then and the filter
    // needs it.
    create();
    windowHandle()->installEventFilter(this);
}

CorvanePanel::~CorvanePanel() = default;

void CorvanePanel::setPassive(bool passive)
{
    m_passive = passive;
    // The attribute governs activation when the panel is shown; the window flag set by the next
    // call governs focus while it stays up.
    setAttribute(Qt::WA_ShowWithoutActivating, passive);
    updateKeyAcceptance();
}

bool CorvanePanel::canBecomeKey() const
{
    return !m_passive && !m_hooks.keyBlocked();
}

void CorvanePanel::updateKeyAcceptance()
{
    // On the QWindow: changing the widget's flags would hide the panel.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus, !canBecomeKey());
}

bool CorvanePanel::isExposed() const
{
    return windowHandle() && windowHandle()->isExposed();
}

bool CorvanePanel::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        Q_EMIT becameKey();
    else if (event->type() == QEvent::WindowDeactivate)
        Q_EMIT resignedKey();
    return QWidget::event(event);
}

bool CorvanePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != windowHandle())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        return handleKey(static_cast<const QKeyEvent&>(*event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        Q_EMIT pointerEvent(mouse->button(), event->type() != QEvent::MouseButtonRelease, mouse->timestamp());
        break;
    }
    case QEvent::Expose:
        Q_EMIT exposureChanged(windowHandle()->isExposed());
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Returning true consumes the key. Modifiers must match exactly: Ctrl+Return can send the draft,
// while Ctrl+Shift+Return passes through. If onPasteImage is unset or returns false, Ctrl+V
// reaches the field as an ordinary paste.
bool CorvanePanel::handleKey(const QKeyEvent& key)
{
    const auto modifiers = key.modifiers() & HeldModifiers;
    if (modifiers == Qt::NoModifier)
        return isReturn(key) && m_hooks.editsThreadDraft() && insertLineFeed();
    if (modifiers != Qt::ControlModifier)
        return false;
    if (isReturn(key))
        return m_hooks.onSendThreadDraft && m_hooks.onSendThreadDraft();
    // Ctrl-A, -C, -V and -X in text fields are the fields' own: Qt widgets need no menu for them.
    return key.key() == Qt::Key_V && m_hooks.editsThreadDraft() && m_hooks.onPasteImage && m_hooks.onPasteImage();
}

bool CorvanePanel::insertLineFeed()
{
    QWidget* focus = QApplication::focusWidget();
    // The focus may be in another window of the application, whose fields are left alone.
    if (!focus || focus->window() != this)
        return false;
    return insertLineFeedInto(qobject_cast<QTextEdit*>(focus)) || insertLineFeedInto(qobject_cast<QPlainTextEdit*>(focus));
}

void CorvanePanel::closeEvent(QCloseEvent* event)
{
    Q_EMIT closing();
    // With WA_DeleteOnClose off, accepting hides the panel and keeps the object, so it can be
    // shown again.
    event->accept();
}

void CorvanePanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    Q_EMIT moved();
}

void CorvanePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Q_EMIT resized();
}

void CorvanePanel::showEvent(QShowEvent* event)
{
    // Sent before the window is mapped, so the manager reads the state as it takes the window.
    X11WindowHints::skipTaskbarAndPager(*windowHandle());
    QWidget::showEvent(event);
}
