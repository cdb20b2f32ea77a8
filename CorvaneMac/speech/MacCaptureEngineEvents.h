#pragma once

#include <QObject>

// Where the microphone capture engine announces that its configuration changed under a capture
// (the notification "CorvaneCaptureEngineConfigurationChanged"); the application stops talk and
// dictation on it. The application owns the one instance and hands it to the recorders. Main
// thread only.
class MacCaptureEngineEvents final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void configurationChanged();
};
