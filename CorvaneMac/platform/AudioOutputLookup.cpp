#include "platform/AudioOutputLookup.h"

#include <QAudioDevice>
#include <QMediaDevices>

std::optional<QByteArray> findOutputDevice(const QString& query)
{
    for (const QAudioDevice& device : QMediaDevices::audioOutputs()) {
        if (device.description().toLower().contains(query))
            return device.id();
    }
    return std::nullopt;
}
