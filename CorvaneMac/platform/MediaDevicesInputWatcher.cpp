#include "platform/MediaDevicesInputWatcher.h"

#include "platform/detail/AudioInputsLook.h"

#include <QAudioDevice>
#include <QMediaDevices>

MediaDevicesInputWatcher::MediaDevicesInputWatcher(QObject* parent)
    : InputDeviceWatcher(parent)
    , m_inputsLook(new AudioInputsLook(this))
{
    connect(m_inputsLook, &AudioInputsLook::due, this, &MediaDevicesInputWatcher::onInputsChanged);
}

void MediaDevicesInputWatcher::setWatching(bool watching)
{
    if (m_watching == watching)
        return;
    m_watching = watching;
    if (!watching) {
        m_inputsLook->stop();
        return;
    }
    m_defaultInput = QMediaDevices::defaultAudioInput().id();
    m_inputsLook->start();
}

void MediaDevicesInputWatcher::onInputsChanged()
{
    const QByteArray current = QMediaDevices::defaultAudioInput().id();
    if (current == m_defaultInput)
        return;
    m_defaultInput = current;
    Q_EMIT defaultInputChanged();
}
