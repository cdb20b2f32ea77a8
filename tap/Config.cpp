/*
 * Builds the tap's settings from the JSON files in one folder. `loadConfig` merges the two
 * configuration files, has `parseConfig` turn the merged object into clamped values with defaults,
 * then adds the stop marker and the sound overrides. Values of the wrong type or not finite are
 * dropped by `number`, so a bad entry costs only its own setting. The time is passed in by the
 * caller, and it decides whether a draft still counts.
 */
#include "Config.h"

#include "ReadObject.h"

#include <QString>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

// Ranges of the settings. The gain ranges are ours: an unbounded gain once multiplied every app
// (40 dB is a factor of 100), and an unbounded q rang at the corner.
struct Range {
    double low;
    double high;
};
// HUGE_VAL leaves the top open; `number` has already turned away infinities, so the result stays
// finite.
constexpr Range CutoffRange{40, HUGE_VAL};
constexpr Range QRange{0.1, 2};
constexpr Range GainRange{-60, 6};
constexpr Range TimeRange{1, HUGE_VAL};
constexpr Range UnitRange{0, 1};
constexpr Range RoomRange{0, 0.9};
constexpr Range OutputGainRange{-60, 24};

// A missing or non-numeric value gives the fallback, while a number out of range is pulled to the
// nearest limit: a `bgfx_gain_db` of 40 becomes 6, not -2.
double setting(const QJsonObject& values, const char* key, double fallback, Range range)
{
    const double value = number(values.value(QLatin1StringView(key))).value_or(fallback);
    return std::clamp(value, range.low, range.high);
}

// Accepts true and the number 1; the string "true" or the number 2 counts as false.
bool isTrue(const QJsonValue& value)
{
    return value.isBool() ? value.toBool() : value.isDouble() && value.toDouble() == 1;
}

// Spaces and tabs only: a newline is kept, as the application compares the same way.
std::string trimmedLower(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toLower().toStdString();
}

// Uses lstat, so a symbolic link counts even when its target is gone.
bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::optional<int> soundValue(const QJsonObject& file, const char* key, int low, int high)
{
    const std::optional<double> value = number(file.value(QLatin1StringView(key)));
    // Must come before the cast: converting a double that does not fit an int is undefined. Such
    // huge values are ignored, not clamped.
    if (!value || std::fabs(*value) >= 1e9)
        return std::nullopt;
    // Halves round away from zero, so 72.5 gives 73; a voice volume of 3 gives 10.
    return std::clamp(int(std::round(*value)), low, high);
}

// A "version" key, when present, must be the number 1.
bool versionAccepted(const QJsonObject& file)
{
    const auto version = file.constFind(QLatin1StringView("version"));
    return version == file.constEnd() || number(*version) == 1.0;
}

// A draft without a numeric expiry is refused, as is one expiring exactly now or further ahead
// than the longest lease, so no draft can stay in force indefinitely.
bool leaseRuns(const QJsonObject& draft, double now)
{
    const std::optional<double> expires = number(draft.value(QLatin1StringView("expires")));
    return expires && now < *expires && *expires <= now + DRAFT_MAX_LEASE;
}

}  // namespace

std::optional<double> number(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double result = value.toDouble();
    return std::isfinite(result) ? std::optional(result) : std::nullopt;
}

Config parseConfig(const QJsonObject& values)
{
    Config config;
    config.configuredBgfx = isTrue(values.value(QLatin1StringView("bgfx")));
    config.cutoff = setting(values, "bgfx_cutoff_hz", 600, CutoffRange);
    config.q = setting(values, "bgfx_q", 0.8, QRange);
    config.gainDb = setting(values, "bgfx_gain_db", -2, GainRange);
    config.attackMs = setting(values, "bgfx_attack_ms", 180, TimeRange);
    config.releaseMs = setting(values, "bgfx_release_ms", 900, TimeRange);
    config.diffuse = setting(values, "bgfx_diffuse", 0, UnitRange);
    config.room = setting(values, "bgfx_room", 0.78, RoomRange);
    config.duck = setting(values, "duck_factor", 0.35, UnitRange);
    config.outputGainDb = setting(values, "output_gain_db", 0, OutputGainRange);
    const QJsonValue device = values.value(QLatin1StringView("output_device"));
    config.outputDevice = device.isString() ? trimmedLower(device.toString()) : std::string();
    return config;
}

SoundValues soundValues(const QJsonObject& file)
{
    return {soundValue(file, "voice_volume", 10, 100), soundValue(file, "background_level", 0, 100),
            soundValue(file, "muffle", 0, 100)};
}

SoundOverrides soundOverrides(const std::string& dir, double now)
{
    SoundOverrides sound;
    // The draft comes second so that it wins field by field: saved voice 80 and muffle 30 with a
    // draft muffle of 50 give voice 80 and muffle 50.
    for (const char* name : {SOUND_SAVED, SOUND_DRAFT}) {
        const bool draft = name == SOUND_DRAFT;
        const std::optional<QJsonObject> file = readObject(dir + '/' + name, SOUND_LIMIT);
        if (!file || !versionAccepted(*file) || (draft && !leaseRuns(*file, now)))
            continue;
        const SoundValues values = soundValues(*file);
        for (auto [value, field] : {std::pair{values.voice, &sound.voiceVolume},
                                    std::pair{values.level, &sound.backgroundLevel},
                                    std::pair{values.muffle, &sound.muffle}}) {
            if (value) {
                *field = value;
                // Set only for a usable value, so an empty draft leaves the source as it was.
                sound.source = draft ? "draft" : "saved";
            }
        }
    }
    return sound;
}

Config loadConfig(const std::string& dir, double now, LinkedFiles* linked)
{
    QJsonObject merged;
    for (const char* name : {"config.json", "config.local.json"}) {
        const BoundedRead read = readBounded(dir + '/' + name, CONFIG_LIMIT);
        if (read.outcome == FileRead::link && linked)
            linked->push_back(name);
        const std::optional<QJsonObject> file =
            read.outcome == FileRead::ok ? parseObject(read.bytes) : std::nullopt;
        if (!file)
            continue;
        // Later keys replace earlier ones before any checking: a `bgfx_q` of "high" in
        // config.local.json hides a valid 1.5 in config.json and yields the default 0.8.
        for (auto it = file->constBegin(); it != file->constEnd(); ++it)
            merged.insert(it.key(), it.value());
    }
    Config config = parseConfig(merged);
    config.stoppedByOwner = exists(dir + "/tap-stop");
    config.sound = soundOverrides(dir, now);
    return config;
}

double wallNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
