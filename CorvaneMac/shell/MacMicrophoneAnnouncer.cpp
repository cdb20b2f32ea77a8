/*
 * Turns changes of the microphone state into localised screen reader alerts.
 */
#include "shell/MacMicrophoneAnnouncer.h"

#include "platform/StringTable.h"

MacMicrophoneAnnouncer::MacMicrophoneAnnouncer(const ScreenReaderStatus& screenReader, QObject* parent)
    : QObject(parent)
    , m_screenReader(screenReader)
    , m_alert(QStringLiteral("microphone-announcement"))
{
}

MacMicrophoneAnnouncer::~MacMicrophoneAnnouncer() = default;

void MacMicrophoneAnnouncer::announceMicrophone(bool open)
{
    // The stored state starts as closed, so a first call with false says nothing.
    if (open == m_announcedMic)
        return;
    // Stored whatever post answers, so an alert that was not posted is not tried again for the
    // same state.
    m_announcedMic = open;
    const QString text = open ? localized("Microphone open") : localized("Microphone closed");
    if (m_alert.post(&m_screenReader, text))
        Q_EMIT announced(text);
}
