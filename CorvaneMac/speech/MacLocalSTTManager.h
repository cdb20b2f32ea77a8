#pragma once

#include <QObject>

// The speech-to-text manager: which engine transcribes a capture and the local model it keeps
// loaded. The application owns the one instance. Main thread only.
class MacLocalSTTManager final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Written by the shell: keep memory and processor use low.
    bool lowResource() const { return m_lowResource; }
    void setLowResource(bool lowResource);

    // Published: a local model is loaded.
    bool isModelLoaded() const { return m_isModelLoaded; }

    // Drops the loaded model and ends a local transcription server.
    void unload();

Q_SIGNALS:
    void isModelLoadedChanged(bool loaded);

private:
    void setIsModelLoaded(bool loaded);

    bool m_lowResource = false;
    bool m_isModelLoaded = false;
};
