/*
 * Keeps the sound settings in small JSON files that the application and the tap helper share, and
 * works out the helper's state from the same folder. Settings have two layers: values derived from
 * the configuration files, and a saved mix that overrides them key by key. A save or a draft goes
 * the other way and holds just the entries that differ from the derived values or were saved
 * before. Nothing read is cached, so a call sees the files as they are at that moment, and a file
 * that cannot be read or parsed counts as absent.
 */
#include "sound/MacSoundStore.h"

#include "live/MacLocalPlayback.h"
#include "platform/AudioOutputLookup.h"
#include "platform/SharedFolder.h"
#include "sound/SoundFileIO.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QString MixFile = u"sound-mix.json"_s;
const QString DraftFile = u"sound-mix.draft.json"_s;
const QString RequestFile = u"tap-preview.json"_s;
const QString VoiceVolumeKey = u"voice_volume"_s;
const QString BackgroundKey = u"background_level"_s;
const QString MuffleKey = u"muffle"_s;

// In seconds; a heartbeat exactly this old is already stale.
constexpr double HeartbeatFreshness = 3.0;
constexpr double LargestPid = 2147483647.0;  // refused, as the helper refuses it
// The natural logarithm of 80, which is 20000 Hz / 250 Hz. Dividing by it puts 20000 Hz at muffle
// 0 and 250 Hz at 100.
constexpr double Ln80 = 4.382026634673881;

// The helper clamps its gains to these ranges, so both programs derive the same values and no
// infinite gain reaches a sample.
constexpr double LowestGainDb = -60;
constexpr double HighestBackgroundGainDb = 6;
constexpr double HighestOutputGainDb = 24;

int nullSignal(qint32 pid)
{
    // Signal 0 makes kill run its checks without delivering anything. errno means something only
    // after a failure, so success is mapped to 0 here.
    return ::kill(pid, 0) == 0 ? 0 : errno;
}

// Ties a JSON key to the field it fills and to that field's lowest value, so reading, merging and
// writing all loop over one table. The upper bound is 100 for all three; the lowest values must
// agree with clamped().
struct MixKey {
    const QString& key;
    int MacSoundValues::*field;
    int lowest;
};
const MixKey MixKeys[] = {
    {VoiceVolumeKey, &MacSoundValues::voiceVolume, 10},
    {BackgroundKey, &MacSoundValues::backgroundLevel, 0},
    {MuffleKey, &MacSoundValues::muffle, 0},
};

QString unitPath(const QString& home)
{
    return home + u"/.config/systemd/user/corvane-tap.service"_s;
}

// Anything at the path, links followed.
bool existsFollowingLinks(const QString& path)
{
    // A dangling link counts as absent, and so does any other failure of stat, such as a parent
    // folder that cannot be searched.
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0;
}

}  // namespace

// Brings each field into its own range: {5, 120, -3} becomes {10, 100, 0}.
MacSoundValues MacSoundValues::clamped() const
{
    return {std::clamp(voiceVolume, 10, 100), std::clamp(backgroundLevel, 0, 100), std::clamp(muffle, 0, 100)};
}

// An empty liveness is replaced by nullSignal, so heartbeat can call m_liveness without checking
// it.
MacSoundStore::MacSoundStore(QString root, QString home, std::shared_ptr<const SharedFolder> folder,
                             Liveness liveness)
    : m_root(std::move(root))
    , m_home(std::move(home))
    , m_folder(std::move(folder))
    , m_liveness(liveness ? std::move(liveness) : Liveness(nullSignal))
{
}

std::optional<MacSoundStore> MacSoundStore::locate(const QString& home)
{
    const std::optional<QString> root = MacLocalPlayback::speakerRoot(home);
    if (!root)
        return std::nullopt;
    return open(*root, home);
}

std::optional<MacSoundStore> MacSoundStore::open(const QString& root, const QString& home, Liveness liveness)
{
    SharedFileResult<SharedFolder> folder =
        SharedFolder::open(root, tapFileAccess());
    if (!folder)
        return std::nullopt;
    return MacSoundStore(root, home, std::make_shared<const SharedFolder>(std::move(folder).value()),
                         std::move(liveness));
}

// Merges the two files at the top level only: a key in config.local.json replaces the whole value
// from config.json, nested objects included. With neither file readable the result is empty and
// callers fall back to their defaults.
QJsonObject MacSoundStore::config() const
{
    QJsonObject merged;
    for (const QString& name : {u"config.json"_s, u"config.local.json"_s}) {
        const std::optional<QJsonObject> file = readJSONObject(*m_folder, name, ConfigFileLimit);
        if (!file)
            continue;
        for (auto entry = file->constBegin(); entry != file->constEnd(); ++entry)
            merged.insert(entry.key(), entry.value());
    }
    return merged;
}

// Derives the three settings from the configuration. With no keys set, -2 dB is a factor of 0.794,
// times 0.35 gives 0.278, so the background is 28; a cutoff of 600 Hz gives ln(33.3) * 100 /
// ln(80), so muffle is 80. These match the defaults of MacSoundValues. Voice volume has no source
// here and is 100.
MacSoundValues MacSoundStore::legacyValues() const
{
    const QJsonObject configuration = config();
    const double duck = std::clamp(jsonNumber(configuration.value(u"duck_factor"_s)).value_or(0.35), 0.0, 1.0);
    const double gainDb = std::clamp(jsonNumber(configuration.value(u"bgfx_gain_db"_s)).value_or(-2.0), LowestGainDb,
                                     HighestBackgroundGainDb);
    // Gain and duck multiply as linear factors. A gain of 6 dB is almost 2, so the product is
    // capped at 1 to keep the level within 100.
    const double background = std::round(std::min(std::pow(10.0, gainDb / 20) * duck, 1.0) * 100);
    const double cutoff = std::max(jsonNumber(configuration.value(u"bgfx_cutoff_hz"_s)).value_or(600.0), 40.0);
    const double muffle = std::log(20000 / cutoff) * 100 / Ln80;
    // A cutoff above 20000 Hz makes the logarithm negative and becomes 0; one below 250 Hz goes
    // past 100 and is capped.
    return {100, static_cast<int>(background), muffle < 0 ? 0 : static_cast<int>(std::round(std::min(muffle, 100.0)))};
}

// Returns only the entries the file really holds, so callers can tell a saved value from a derived
// one. A missing version is accepted, but one that is present and not the number 1 discards the
// whole file.
QMap<QString, int> MacSoundStore::readMix() const
{
    const std::optional<QJsonObject> file = readJSONObject(*m_folder, MixFile, SmallFileLimit);
    if (!file)
        return {};
    if (file->contains(u"version"_s) && jsonNumber(file->value(u"version"_s)) != 1.0)
        return {};
    QMap<QString, int> entries;
    for (const MixKey& key : MixKeys) {
        const std::optional<double> value = jsonNumber(file->value(key.key));
        // The size limit comes before the cast because converting a double outside int's range is
        // undefined. A voice volume of 3 is raised to 10, and 72.5 rounds to 73.
        if (value && std::abs(*value) < 1e9)
            entries.insert(key.key, std::clamp(static_cast<int>(std::round(*value)), key.lowest, 100));
    }
    return entries;
}

MacSoundValues MacSoundStore::values() const
{
    const QMap<QString, int> mix = readMix();
    const MacSoundValues legacy = legacyValues();
    MacSoundValues result;
    // The fallback works per key, so a mix that holds only muffle still takes the other two from
    // the configuration.
    for (const MixKey& key : MixKeys)
        result.*key.field = mix.value(key.key, legacy.*key.field);
    return result;
}

// Leaves out a setting that was never saved and equals its derived value, so it keeps following
// the configuration. With no mix and derived values {100, 28, 80}, passing {70, 28, 80} yields
// voice_volume alone. A key already saved stays even when it matches again.
QMap<QString, int> MacSoundStore::entriesToWrite(const MacSoundValues& values) const
{
    const QMap<QString, int> mix = readMix();
    const MacSoundValues legacy = legacyValues();
    QMap<QString, int> entries;
    for (const MixKey& key : MixKeys) {
        if (mix.contains(key.key) || values.*key.field != legacy.*key.field)
            entries.insert(key.key, values.*key.field);
    }
    return entries;
}

namespace {

QJsonObject jsonOf(const QMap<QString, int>& entries)
{
    QJsonObject object;
    for (auto entry = entries.constBegin(); entry != entries.constEnd(); ++entry)
        object.insert(entry.key(), entry.value());
    return object;
}

}  // namespace

void MacSoundStore::writeMix(const MacSoundValues& values) const
{
    const QMap<QString, int> entries = entriesToWrite(values);
    // No entries means every setting follows the configuration, which is expressed by having no
    // file.
    if (entries.isEmpty())
        removeFileQuietly(*m_folder, MixFile);
    else
        writeFileAtomically(*m_folder, MixFile, compactJson(jsonOf(entries)));
    // Must come last: a failed write above throws, and the draft then survives.
    removeDraft();
}

void MacSoundStore::writeDraft(const MacSoundValues& values, double expires) const
{
    QJsonObject draft = jsonOf(entriesToWrite(values));
    // The expiry is on the same clock as the `now` given to removeExpiredDraft. The draft is
    // written even when it holds no setting besides this.
    draft.insert(u"expires"_s, expires);
    // A draft lapses within seconds and is written up to ten times a second: waiting for the disk
    // would cost more than a crash could lose.
    writeFileAtomically(*m_folder, DraftFile, compactJson(draft), SharedFolder::Flush::skipped);
}

void MacSoundStore::removeExpiredDraft(double now) const
{
    const std::optional<QJsonObject> draft = readJSONObject(*m_folder, DraftFile, SmallFileLimit);
    // A draft without a numeric expiry counts as expiring at 0 and is removed. One that cannot be
    // parsed is left in place.
    if (draft && jsonNumber(draft->value(u"expires"_s)).value_or(0) <= now)
        removeDraft();
}

void MacSoundStore::removeDraft() const
{
    removeFileQuietly(*m_folder, DraftFile);
}

// Tells whether the configured voice output is a device other than the system default. A name that
// is missing, blank or matches no device gives false.
bool MacSoundStore::voiceOutputElsewhere() const
{
    const QJsonValue named = config().value(u"output_device"_s);
    if (!named.isString())
        return false;
    const QString text = named.toString().trimmed().toLower();
    if (text.isEmpty())
        return false;
    const std::optional<QByteArray> device = findOutputDevice(text);
    if (!device)
        return false;
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    // With no default output at all, a device that was found counts as elsewhere.
    return output.isNull() || output.id() != *device;
}

double MacSoundStore::voiceGainDb(int volume) const
{
    const double outputGain = std::clamp(jsonNumber(config().value(u"output_gain_db"_s)).value_or(0.0), LowestGainDb,
                                         HighestOutputGainDb);
    // The factor 40 makes amplitude follow the square of the volume: 50 gives about -12 dB and 10
    // gives -40 dB, before the configured output gain is added.
    return 40 * std::log10(std::clamp(volume, 10, 100) / 100.0) + outputGain;
}

// The marker's existence is the signal and its content is not read; anything but a regular file
// does not count.
bool MacSoundStore::isSpeaking() const
{
    const SharedFileResult<FileStatus> entry = m_folder->lookup(u"speaking"_s);
    return entry && entry.value().type == FileType::Regular;
}

// Returns a reading only when the file is fresh and its process runs, so a heartbeat left by a
// helper that died is ignored even within the three seconds.
std::optional<MacSoundStore::Heartbeat> MacSoundStore::heartbeat(double now) const
{
    const std::optional<QJsonObject> beat = readJSONObject(*m_folder, u"tap-heartbeat"_s, SmallFileLimit);
    if (!beat)
        return std::nullopt;
    const std::optional<double> pid = jsonNumber(beat->value(u"pid"_s));
    const std::optional<double> ts = jsonNumber(beat->value(u"ts"_s));
    if (!pid || !ts)
        return std::nullopt;
    const double age = now - *ts;
    // A negative age, from a timestamp ahead of `now`, is refused too. The pid is bounded while
    // still a double so that the cast below stays in range.
    if (!(age >= 0 && age < HeartbeatFreshness) || !(*pid > 0 && *pid < LargestPid))
        return std::nullopt;
    Heartbeat reading;
    reading.pid = static_cast<qint32>(*pid);
    // A fraction such as 0.5 passes the check above but truncates to 0.
    if (reading.pid <= 0)
        return std::nullopt;  // a null signal to 0 would reach our whole process group
    // Another user's process cannot be signalled, but it runs.
    const int signalled = m_liveness(reading.pid);
    if (signalled != 0 && signalled != EPERM)
        return std::nullopt;
    reading.at = *ts;
    reading.live = jsonBoolean(beat->value(u"live"_s)).value_or(false);
    // Stays empty when the key is missing or not a boolean, unlike live, which falls back to
    // false.
    reading.bgfx = jsonBoolean(beat->value(u"bgfx"_s));
    const QJsonValue permission = beat->value(u"permission"_s);
    reading.permission = permission.isString() ? permission.toString() : u"unknown"_s;
    reading.device = beat->value(u"device"_s).toString();
    reading.preview = beat->value(u"preview"_s).toObject();
    return reading;
}

// The order decides which state wins: a missing unit hides everything else, then the configuration
// switch, then a valid heartbeat. The stop marker is looked at only when there is no such
// heartbeat.
MacTapStatus MacSoundStore::tapStatus(double now) const
{
    if (!existsFollowingLinks(unitPath(m_home)))
        return MacTapStatus::of(MacTapStatus::Case::notInstalled);
    // A missing or unreadable switch also compares unequal to true, so it means off.
    if (jsonBoolean(config().value(u"bgfx"_s)) != true)
        return MacTapStatus::of(MacTapStatus::Case::off);
    if (const std::optional<Heartbeat> reading = heartbeat(now)) {
        // Permission is tested before live, so a helper that reports both is shown as waiting for
        // permission or denied it.
        if (reading->permission == u"denied"_s)
            return MacTapStatus::permission(false);
        if (reading->permission == u"pending"_s)
            return MacTapStatus::permission(true);
        if (reading->live)
            return MacTapStatus::live(reading->device);
        return MacTapStatus::of(MacTapStatus::Case::starting);
    }
    const SharedFileResult<FileStatus> stop = m_folder->lookup(u"tap-stop"_s);
    return MacTapStatus::of(stop ? MacTapStatus::Case::stopped : MacTapStatus::Case::notRunning);
}

void MacSoundStore::writePreviewRequest(const QString& id, double created) const
{
    const QJsonObject request{{u"created"_s, created}, {u"id"_s, id}, {u"version"_s, 1}};
    // A request lapses within seconds, like a draft.
    writeFileAtomically(*m_folder, RequestFile, compactJson(request), SharedFolder::Flush::skipped);
}

void MacSoundStore::removePreviewRequest() const
{
    removeFileQuietly(*m_folder, RequestFile);
}
