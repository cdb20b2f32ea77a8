#pragma once

#include "platform/InputDeviceWatcher.h"

#include <QByteArray>

class QMediaDevices;

// Follows the audio system's list of inputs and reports a change of the default one; a list
// change that keeps the same default device is no change.
class MediaDevicesInputWatcher final : public InputDeviceWatcher {
    Q_OBJECT

public:
    explicit MediaDevicesInputWatcher(QObject* parent = nullptr);

private:
    void onInputsChanged();

    QMediaDevices* m_devices;
    QByteArray m_defaultInput;
};
