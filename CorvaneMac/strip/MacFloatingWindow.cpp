#include "strip/MacFloatingWindow.h"

#include "platform/X11WindowHints.h"
#include "shell/MacScreenSpace.h"

#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

MacFloatingWindow::MacFloatingWindow(const QSizeF& size, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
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

void MacFloatingWindow::setIgnoresMouseEvents(bool ignores)
{
    if (m_ignoresMouseEvents == ignores)
        return;
    m_ignoresMouseEvents = ignores;
    winId();
    windowHandle()->setFlag(Qt::WindowTransparentForInput, ignores);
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
    setGeometry(MacScreenSpace::toYDown(frame));
}

void MacFloatingWindow::showEvent(QShowEvent* event)
{
    // Sent before the window is mapped, so the manager reads the state as it takes the window.
    X11WindowHints::skipTaskbarAndPager(*windowHandle());
    QWidget::showEvent(event);
}
