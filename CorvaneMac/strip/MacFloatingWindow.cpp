#include "strip/MacFloatingWindow.h"

#include "platform/X11WindowHints.h"
#include "shell/MacScreenSpace.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWindow>


using namespace Qt::StringLiterals;

namespace {

// The y-up vector of an arrow key, or none for any other key.
std::optional<QPointF> arrowVector(int key, double distance)
{
    switch (key) {
    case Qt::Key_Left:
        return QPointF(-distance, 0);
    case Qt::Key_Right:
        return QPointF(distance, 0);
    case Qt::Key_Down:
        return QPointF(0, -distance);
    case Qt::Key_Up:
        return QPointF(0, distance);
    default:
        return std::nullopt;
    }
}

}  // namespace

MacFloatingWindow::MacFloatingWindow(const QSizeF& size, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // It floats over other windows without taking the keyboard from them; its help shows all the
    // same, where the desktop would show it only for the window in front.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowTitle(u"Corvane"_s);
    setAccessibleName(u"Corvane"_s);
    resize(size.toSize());
}

void MacFloatingWindow::setLevel(int level)
{
    m_level = level;
}

void MacFloatingWindow::setCollectionBehaviour(int behaviour)
{
    if (m_collectionBehaviour == behaviour)
        return;
    m_collectionBehaviour = behaviour;
    winId();  // the hints go to the native window, made here when it does not exist yet
    X11WindowHints::setSticky(*windowHandle(), (behaviour & JoinsAllSpaces) != 0);
}

void MacFloatingWindow::setContent(QWidget* content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
}

bool MacFloatingWindow::onScreen() const
{
    return isVisible() && windowHandle() && windowHandle()->isExposed();
}

QRectF MacFloatingWindow::frame() const
{
    return MacScreenSpace::toYUp(QRectF(geometry()));
}

void MacFloatingWindow::setFrame(const QRectF& frame)
{
    m_programmaticMove = true;
    setGeometry(MacScreenSpace::toYDown(frame));
    m_programmaticMove = false;
    m_placedFrame = this->frame();
}

void MacFloatingWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_programmaticMove || frame() == m_placedFrame)
        return;
    m_placedFrame.reset();
    m_hooks.userMoved();
}

void MacFloatingWindow::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers & Qt::AltModifier) {
        const double distance = (modifiers & Qt::ShiftModifier) ? LargeNudgeStep : NudgeStep;
        if (const std::optional<QPointF> vector = arrowVector(event->key(), distance)) {
            m_hooks.nudge(*vector);
            return;
        }
    }
    // Exactly Ctrl+W: with Shift the key is another character.
    if (modifiers == Qt::ControlModifier && event->key() == Qt::Key_W) {
        m_hooks.hidePanel();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_hooks.releaseFocus();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool MacFloatingWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Hide:
        m_hooks.stateChanged();
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        m_hooks.stateChanged();
        break;
    case QEvent::WinIdChange:
        // Exposure is the native window's to tell.
        if (windowHandle())
            windowHandle()->installEventFilter(this);
        break;
    default:
        break;
    }
    return handled;
}

bool MacFloatingWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose)
        m_hooks.stateChanged();
    return QWidget::eventFilter(watched, event);
}

void MacFloatingWindow::showEvent(QShowEvent* event)
{
    // Sent before the window is mapped, so the manager reads the state as it takes the window.
    X11WindowHints::skipTaskbarAndPager(*windowHandle());
    if (m_collectionBehaviour & MovesToActiveSpace)
        X11WindowHints::setSticky(*windowHandle(), false);
    QWidget::showEvent(event);
}
