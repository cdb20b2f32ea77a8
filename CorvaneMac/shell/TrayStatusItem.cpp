#include "shell/TrayStatusItem.h"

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
}

void TrayStatusItem::setIcon(const QIcon& icon)
{
    m_icon->setIcon(icon);
}

void TrayStatusItem::setToolTip(const QString& text)
{
    m_icon->setToolTip(text);
}

namespace {

// The window Qt embeds into an X11 tray for the icon; none where the tray draws the icon itself.
const QWindow* embeddedIconWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows) {
        if (window->objectName() == u"QSystemTrayIconSys" && window->windowHandle())
            return window->windowHandle();
    }
    return nullptr;
}

}  // namespace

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
