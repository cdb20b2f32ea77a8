#pragma once

#include <QObject>

// The process's speech-to-text manager: which engine transcribes a capture and the local model it
// keeps loaded. Made on first use; main thread only.
class MacLocalSTTManager final : public QObject {
    Q_OBJECT

public:
    static MacLocalSTTManager& shared();

    // Written by the shell: keep memory and processor use low.
    bool lowResource() const { return m_lowResource; }
    void setLowResource(bool lowResource);

    // Published: a local model is loaded.
    bool isModelLoaded() const { return m_isModelLoaded; }

    // Drops the loaded model and ends a local transcription server.
    void unload();

Q_SIGNALS:
    void isModelLoadedChanged(bool loaded);
    // The audio capture engine was reconfigured: a running capture may no longer hear the user.
    void captureEngineConfigurationChanged();

private:
    MacLocalSTTManager() = default;
    void setIsModelLoaded(bool loaded);

    bool m_lowResource = false;
    bool m_isModelLoaded = false;
};
