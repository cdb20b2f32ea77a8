#pragma once

#include "platform/InputDeviceWatcher.h"

#include <QByteArray>

class AudioInputsLook;

// Follows the audio system's list of inputs while watching, as AudioInputsLook says, and reports a
// change of the default one; a list change that keeps the same default device is no change.
class MediaDevicesInputWatcher final : public InputDeviceWatcher {
    Q_OBJECT

public:
    explicit MediaDevicesInputWatcher(QObject* parent = nullptr);

    void setWatching(bool watching) override;
    bool watching() const { return m_watching; }

private:
    void onInputsChanged();

    AudioInputsLook* m_inputsLook;
    QByteArray m_defaultInput;
    bool m_watching = false;
};
