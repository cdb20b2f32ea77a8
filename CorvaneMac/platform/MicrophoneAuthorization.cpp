#include "platform/MicrophoneAuthorization.h"

#include <QAudioDevice>
#include <QMediaDevices>

int microphoneAuthorizationStatus()
{
    const bool hasInput = !QMediaDevices::audioInputs().isEmpty();
    return int(hasInput ? MicrophoneAuthorization::authorized : MicrophoneAuthorization::notDetermined);
}
