#pragma once

#include "speech/MacLocalSTTManager.h"
#include "speech/MacVoiceInputPrefs.h"
#include "speech/MacWhisperModelStore.h"

#include <QPointer>

class MacOnDeviceRecognition;

// The application's one set of voice-input objects, which the voice input controls show and
// change. The application provides them to the panel's views through MacVoiceInputKey; all four
// are there, or none.
struct MacVoiceInputServices {
    QPointer<MacVoiceInputPrefs> prefs;
    QPointer<MacWhisperModelStore> store;
    QPointer<MacLocalSTTManager> stt;
    MacOnDeviceRecognition* recognition = nullptr;

    bool isComplete() const { return prefs && store && stt && recognition; }
    bool operator==(const MacVoiceInputServices&) const = default;
};

// The environment key under which the voice-input objects reach the views (design/MacEnvironment.h).
struct MacVoiceInputKey {
    using Value = MacVoiceInputServices;
    static constexpr const char* name = "MacVoiceInputKey";
    static Value defaultValue() { return {}; }
};
