#include "platform/AudioCapture.h"

int AudioStreamFormat::bytesPerSample() const
{
    switch (sampleType) {
    case SampleType::unsignedInt8:
        return 1;
    case SampleType::int16:
        return 2;
    case SampleType::int32:
    case SampleType::float32:
        return 4;
    }
    return 4;
}

AudioCaptureError::AudioCaptureError(const QString& message) : std::runtime_error(message.toStdString())
{
}

QString AudioCaptureError::message() const
{
    return QString::fromStdString(what());
}
