#pragma once

#include "shell/MacScreenReaderAlert.h"

#include <QObject>

class ScreenReaderStatus;

// Tells a running screen reader when the microphone opens or closes, as an accessible alert on a
// label that is never shown. Each state is announced once: a repeated state says nothing. Main
// thread only.
class MacMicrophoneAnnouncer final : public QObject {
    Q_OBJECT

public:
    // `screenReader` must outlive the announcer.
    explicit MacMicrophoneAnnouncer(const ScreenReaderStatus& screenReader, QObject* parent = nullptr);
    ~MacMicrophoneAnnouncer() override;

    void announceMicrophone(bool open);
    bool announcedMic() const { return m_announcedMic; }
Q_SIGNALS:
    // Follows every alert posted, with its text.
    void announced(const QString& text);

private:
    const ScreenReaderStatus& m_screenReader;
    MacScreenReaderAlert m_alert;
    bool m_announcedMic = false;
};
