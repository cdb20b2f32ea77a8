#include "shell/MacScreenReaderAlert.h"

#include "platform/ScreenReaderStatus.h"

#include <QAccessible>
#include <QLabel>

MacScreenReaderAlert::MacScreenReaderAlert(const QString& objectName)
    : m_label(std::make_unique<QLabel>())
{
    m_label->setObjectName(objectName);
}

MacScreenReaderAlert::~MacScreenReaderAlert() = default;

bool MacScreenReaderAlert::post(const ScreenReaderStatus* screenReader, const QString& text)
{
    if (!screenReader || !screenReader->running())
        return false;
    m_label->setText(text);
    m_label->setAccessibleName(text);
    QAccessibleEvent alert(m_label.get(), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    return true;
}
