#pragma once

#include <QJsonObject>
#include <QJsonValue>

#include <optional>
#include <string>
#include <vector>

inline constexpr double OPEN_HZ = 20000.0;
inline constexpr double MUFFLE_FLOOR_HZ = 250.0;
inline constexpr const char* SOUND_SAVED = "sound-mix.json";
inline constexpr const char* SOUND_DRAFT = "sound-mix.draft.json";
inline constexpr double DRAFT_MAX_LEASE = 30.0;
// The configuration files are read up to 1 MiB, the sound-mix files up to 64 KiB.
inline constexpr std::size_t CONFIG_LIMIT = 1'048'576;
inline constexpr std::size_t SOUND_LIMIT = 65'536;

// Values from the sound-mix files that the application writes.
struct SoundOverrides {
    std::optional<int> voiceVolume;      // 10...100
    std::optional<int> backgroundLevel;  // 0...100
    std::optional<int> muffle;           // 0...100
    std::string source = "config";       // "config", "saved" or "draft"

    bool operator==(const SoundOverrides&) const = default;
};

// Every setting of the helper, from its folder's files. Compared field by field: the loop notices a
// change that way.
struct Config {
    bool configuredBgfx = false;
    bool stoppedByOwner = false;
    double cutoff = 600;
    double q = 0.8;
    double gainDb = -2;
    double attackMs = 180;
    double releaseMs = 900;
    double diffuse = 0;
    double room = 0.78;
    double duck = 0.35;
    double outputGainDb = 0;
    std::string outputDevice;
    SoundOverrides sound;

    bool operator==(const Config&) const = default;

    // The effective switch: configured on and no saved off choice.
    bool bgfx() const { return configuredBgfx && !stoppedByOwner; }
};

// Configuration files that were left out because they are symbolic links, by name.
using LinkedFiles = std::vector<std::string>;

// The two configuration files merged key by key (the local one wins), the stop marker and the
// sound-mix files of `dir`. A linked configuration file is ignored and, when `linked` is given,
// named there.
Config loadConfig(const std::string& dir, double now, LinkedFiles* linked = nullptr);
Config parseConfig(const QJsonObject& values);
// A JSON number with a finite value; booleans and everything else give nothing.
std::optional<double> number(const QJsonValue& value);
SoundOverrides soundOverrides(const std::string& dir, double now);

struct SoundValues {
    std::optional<int> voice;
    std::optional<int> level;
    std::optional<int> muffle;
};
SoundValues soundValues(const QJsonObject& file);

// The wall clock in seconds since 1970, with fraction.
double wallNow();
