#pragma once

#include <QString>

#include <array>
#include <optional>

// What is being spoken, as the speaker agent's meter tells it. Texts are absent when empty.
struct MacMeterMetadata {
    std::optional<QString> title;
    std::optional<QString> agent;
    std::optional<QString> origin;
    std::optional<QString> thread;
    // The opening part of a line plays.
    bool isOpening = false;

    // Some text is present and not empty; without any, whether the opening plays.
    bool hasContent() const;
    friend bool operator==(const MacMeterMetadata&, const MacMeterMetadata&) = default;
};

// One fresh look at the speaker agent's output: four loudness bands in 0…1, the voice name
// (possibly empty) and what is spoken, when the meter tells it.
struct MacMeterFrame {
    static constexpr int BandCount = 4;
    using Bands = std::array<double, BandCount>;

    QString voice;
    Bands bands{};
    std::optional<MacMeterMetadata> metadata;

    friend bool operator==(const MacMeterFrame&, const MacMeterFrame&) = default;
};

// One reading of the playback meter: a fresh frame; no meter offered at all (`legacy`); a meter
// that gives nothing usable now (`unavailable`); or playback that ended.
struct MacMeterReading {
    enum class Kind { active, legacy, unavailable, ended };

    Kind kind = Kind::unavailable;
    // Only for `active`.
    MacMeterFrame frame;

    static MacMeterReading active(MacMeterFrame frame) { return {Kind::active, std::move(frame)}; }
    static MacMeterReading legacy() { return {Kind::legacy, {}}; }
    static MacMeterReading unavailable() { return {Kind::unavailable, {}}; }
    static MacMeterReading ended() { return {Kind::ended, {}}; }

    friend bool operator==(const MacMeterReading&, const MacMeterReading&) = default;
};
