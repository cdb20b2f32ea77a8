#include "platform/MediaDevicesInputWatcher.h"

#include <QAudioDevice>
#include <QMediaDevices>

MediaDevicesInputWatcher::MediaDevicesInputWatcher(QObject* parent)
    : InputDeviceWatcher(parent)
    , m_devices(new QMediaDevices(this))
    , m_defaultInput(QMediaDevices::defaultAudioInput().id())
{
    connect(m_devices, &QMediaDevices::audioInputsChanged, this, &MediaDevicesInputWatcher::onInputsChanged);
}

void MediaDevicesInputWatcher::onInputsChanged()
{
    const QByteArray current = QMediaDevices::defaultAudioInput().id();
    if (current == m_defaultInput)
        return;
    m_defaultInput = current;
    Q_EMIT defaultInputChanged();
}
