#include "shell/MacMicrophoneAnnouncer.h"

#include "platform/ScreenReaderStatus.h"
#include "platform/StringTable.h"

#include <QAccessible>
#include <QLabel>

MacMicrophoneAnnouncer::MacMicrophoneAnnouncer(const ScreenReaderStatus& screenReader, QObject* parent)
    : QObject(parent)
    , m_screenReader(screenReader)
    , m_alert(std::make_unique<QLabel>())
{
    m_alert->setObjectName(QStringLiteral("microphone-announcement"));
}

MacMicrophoneAnnouncer::~MacMicrophoneAnnouncer() = default;

void MacMicrophoneAnnouncer::announceMicrophone(bool open)
{
    if (open == m_announcedMic)
        return;
    m_announcedMic = open;
    if (!m_screenReader.running())
        return;
    const QString text = open ? localized("Microphone open") : localized("Microphone closed");
    m_alert->setText(text);
    m_alert->setAccessibleName(text);
    QAccessibleEvent alert(m_alert.get(), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    Q_EMIT announced(text);
}
