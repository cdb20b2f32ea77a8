#include "shell/TrayStatusItem.h"

#include "design/PlainText.h"
#include "platform/X11SystemTray.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>
#include <QWindow>
#include <QSystemTrayIcon>

TrayStatusItem::TrayStatusItem(QObject* parent) : StatusItem(parent), m_icon(new QSystemTrayIcon(this))
{
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The click has just happened: the pointer is still where the item is.
        m_activationPoint = QCursor::pos();
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT pressed();
        else if (reason == QSystemTrayIcon::Context)
            Q_EMIT menuRequested();
    });
}

TrayStatusItem::~TrayStatusItem() = default;

bool TrayStatusItem::visible() const
{
    return QSystemTrayIcon::isSystemTrayAvailable() && m_icon->isVisible();
}

void TrayStatusItem::show()
{
    m_icon->show();
    keepToolTipPlain();
}

void TrayStatusItem::setIcon(const QIcon& icon)
{
    m_icon->setIcon(icon);
}

namespace {

// The widget Qt embeds into an X11 tray for the icon; none where the tray draws the icon itself.
QWidget* embeddedIconWidget()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->objectName() == u"QSystemTrayIconSys")
            return window;
    }
    return nullptr;
}

const QWindow* embeddedIconWindow()
{
    const QWidget* icon = embeddedIconWidget();
    return icon ? icon->windowHandle() : nullptr;
}

}  // namespace

void TrayStatusItem::setToolTip(const QString& text)
{
    m_icon->setToolTip(text);
    keepToolTipPlain();
}

void TrayStatusItem::keepToolTipPlain()
{
    // An embedded icon shows the tooltip as its widget's, which Qt would read as rich text when it
    // looks like it.
    if (QWidget* icon = embeddedIconWidget())
        setPlainToolTip(icon, m_icon->toolTip());
}

std::optional<QRect> TrayStatusItem::geometry() const
{
    const QRect rect = m_icon->geometry();
    if (!visible() || rect.isEmpty())
        return std::nullopt;
    // The tray took the icon's window into itself, so Qt reports its place within the tray.
    if (const QWindow* icon = embeddedIconWindow()) {
        if (const std::optional<QRect> onScreen = X11SystemTray::screenGeometry(*icon))
            return onScreen;
    }
    return rect;
}

std::optional<bool> TrayStatusItem::darkBackground() const
{
    return X11SystemTray::darkBackground();
}
