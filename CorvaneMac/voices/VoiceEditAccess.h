#pragma once

#include "hub/HubState.h"

#include <QStringList>

#include <optional>

// The speech language codes this computer can offer, in the order offered: "en", "es", "zh", "ja".
const QStringList& supportedSpeechLanguages();

// Whether the hub's voice settings may be changed from this computer, and the speech languages
// offered then.
struct VoiceEditAccess {
    bool canEdit = false;
    QStringList editableLanguages;  // empty unless canEdit

    bool operator==(const VoiceEditAccess&) const = default;
};

// Editing needs a reachable hub with a state that turns desktop voice settings on, and no refusal of
// voice changes for this computer. The languages offered are the supported ones the hub lists as
// installed, in the supported order; none when it lists none.
VoiceEditAccess voiceEditAccess(const std::optional<HubState>& state, bool reachable, bool writeDenied);
