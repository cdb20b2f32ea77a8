#include "shell/MacScreenReaderAlert.h"

#include "platform/ScreenReaderStatus.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

MacScreenReaderAlert::MacScreenReaderAlert(const QString& objectName)
    : m_alert(std::make_unique<QWidget>())
{
    m_alert->setObjectName(objectName);
    // Qt's AT-SPI bridge passes no alert event on; screen readers speak an object of the alert
    // role when it says it is showing. Qt's cache owns the interface and deletes it with the widget.
    QAccessible::registerAccessibleInterface(new QAccessibleWidget(m_alert.get(), QAccessible::AlertMessage));
}

MacScreenReaderAlert::~MacScreenReaderAlert() = default;

bool MacScreenReaderAlert::post(const ScreenReaderStatus* screenReader, const QString& text)
{
    if (!screenReader || !screenReader->running())
        return false;
    m_alert->setAccessibleName(text);
    // Said on every post, so the same text twice is spoken twice.
    QAccessibleEvent shown(m_alert.get(), QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    QAccessibleEvent alert(m_alert.get(), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    return true;
}
