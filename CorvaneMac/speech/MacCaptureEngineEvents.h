#pragma once

#include <QObject>

// Where the microphone capture engine announces that its configuration changed under a capture
// (the notification "CorvaneCaptureEngineConfigurationChanged"); the application stops talk and
// dictation on it. One per process, made on first use. Main thread only.
class MacCaptureEngineEvents final : public QObject {
    Q_OBJECT

public:
    static MacCaptureEngineEvents& shared();

Q_SIGNALS:
    void configurationChanged();

private:
    MacCaptureEngineEvents() = default;
};
