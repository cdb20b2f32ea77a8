#pragma once

// Where the microphone permission stands, as the platform's raw status: not determined (0),
// restricted (1), denied (2), authorized (3). Linux has no per-application permission: authorized
// while an audio input exists, else not determined. Read afresh at each call.
enum class MicrophoneAuthorization { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

int microphoneAuthorizationStatus();
