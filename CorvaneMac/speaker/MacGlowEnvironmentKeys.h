#pragma once

#include "speaker/MacGlowVisualModel.h"
#include "speaker/MacMeterReading.h"

#include <QPointer>
#include <QString>

#include <optional>

// The glow as the panel root hands it to its pages (see design/MacEnvironment.h).

// The root's glow visual model.
struct GlowVisualsKey {
    using Value = QPointer<MacGlowVisualModel>;
    static constexpr const char* name = "GlowVisualsKey";
    static Value defaultValue() { return nullptr; }
};

// While the glow shows and a meter exists: whether a voice speaks.
struct MeterSpeakingKey {
    using Value = std::optional<bool>;
    static constexpr const char* name = "MeterSpeakingKey";
    static Value defaultValue() { return std::nullopt; }
};

// The voice speaking while the glow shows.
struct GlowVoiceKey {
    using Value = std::optional<QString>;
    static constexpr const char* name = "GlowVoiceKey";
    static Value defaultValue() { return std::nullopt; }
};

// What is spoken while the glow shows.
struct GlowMetadataKey {
    using Value = std::optional<MacMeterMetadata>;
    static constexpr const char* name = "GlowMetadataKey";
    static Value defaultValue() { return std::nullopt; }
};
