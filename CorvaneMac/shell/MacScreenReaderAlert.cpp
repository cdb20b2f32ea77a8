#include "shell/MacScreenReaderAlert.h"

#include "platform/ScreenReaderStatus.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

MacScreenReaderAlert::MacScreenReaderAlert(const QString& objectName)
    : m_alert(std::make_unique<QWidget>())
{
    m_alert->setObjectName(objectName);
    // Qt's AT-SPI bridge drops alert events, and a plain widget's role is not one screen readers
    // speak on its own. The cache owns the interface and deletes it with the widget.
    QAccessible::registerAccessibleInterface(new QAccessibleWidget(m_alert.get(), QAccessible::AlertMessage));
}

MacScreenReaderAlert::~MacScreenReaderAlert() = default;

bool MacScreenReaderAlert::post(const ScreenReaderStatus* screenReader, const QString& text)
{
    if (!screenReader || !screenReader->running())
        return false;
    m_alert->setAccessibleName(text);
    // An alert that says it is showing is what AT-SPI screen readers speak, even when it was
    // showing already or says the same text again.
    QAccessibleEvent shown(m_alert.get(), QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    QAccessibleEvent alert(m_alert.get(), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    return true;
}
