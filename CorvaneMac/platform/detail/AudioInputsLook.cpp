#include "platform/detail/AudioInputsLook.h"

#include <QMediaDevices>
#include <QTimer>

AudioInputsLook::AudioInputsLook(QObject* parent)
    : QObject(parent)
    , m_devices(new QMediaDevices(this))
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(Interval);
    connect(m_timer, &QTimer::timeout, this, &AudioInputsLook::due);
}

void AudioInputsLook::start()
{
    if (!m_timer->isActive())
        m_timer->start();
    connect(m_devices, &QMediaDevices::audioInputsChanged, this, &AudioInputsLook::due, Qt::UniqueConnection);
}

void AudioInputsLook::stop()
{
    m_timer->stop();
    disconnect(m_devices, &QMediaDevices::audioInputsChanged, this, &AudioInputsLook::due);
}
