/*
 * Writes the heartbeat and reads it back beside the configuration to tell what state the tap is
 * in. `readStatus` settles that state in a fixed order, from off through stopped and stale to live
 * or idle, and each early return leaves the later fields at their defaults. `status` turns the
 * reading into JSON or text. Heartbeat values may be missing or of the wrong type, so small
 * helpers check them before they are used.
 */
#include "TapStatus.h"

#include "NumberText.h"
#include "ReadObject.h"
#include "TapLog.h"
#include "TapPaths.h"
#include "TapSwitch.h"
#include "Targets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr std::size_t HeartLimit = 65'536;

// A pid that a null signal may be sent to: a whole number in 1...2^31 - 1. Anything wider would
// wrap, and -1 would signal every process we may signal.
std::optional<pid_t> heartbeatPid(const QJsonValue& value)
{
    const std::optional<double> pid = number(value);
    // The checks come before the cast, since converting a double that does not fit is undefined.
    // 4242.5 fails the whole-number test, as does NaN, which equals nothing; 2147483648 fails the
    // upper bound.
    if (!pid || *pid != std::trunc(*pid) || *pid <= 0 || *pid > 2147483647.0)
        return std::nullopt;
    return pid_t(*pid);
}

// A heartbeat value written as it stands: a number in its plain form, a boolean as 1 or 0.
std::string raw(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool() ? "1" : "0";
    if (value.isDouble())
        return plainNumber(value.toDouble());
    if (value.isString())
        return value.toString().toStdString();
    return "?";
}

// Joins whole numbers with commas. One bad entry empties the whole text, so a partial list is not
// shown as if it were complete: [41, 57] gives "41,57" while [41, 5.5] gives nothing.
std::string excludedList(const QJsonValue& value)
{
    if (!value.isArray())
        return {};
    std::string text;
    for (const QJsonValue& entry : value.toArray()) {
        const std::optional<double> object = number(entry);
        if (!object || *object != std::trunc(*object))
            return {};
        text += (text.empty() ? "" : ",") + std::to_string(wholeNumber(*object));
    }
    return text;
}

std::string jsonText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace

void writeHeart(const std::string& path, const QJsonObject& values)
{
    const QByteArray bytes = QJsonDocument(values).toJson(QJsonDocument::Compact);
    replaceFile(path, std::string_view(bytes.constData(), std::size_t(bytes.size())), 0600);
}

// The levels come from `targets`, while the overrides are added only when set, so a reader can
// tell an unset override from one that equals the resulting level.
QJsonObject soundBeat(const Config& config)
{
    const Targets t = targets(config);
    QJsonObject beat{{u"source"_s, QString::fromStdString(config.sound.source)},
                     {u"background_gain"_s, t.backgroundLevel()},
                     {u"closed_hz"_s, t.closedHz},
                     {u"voice_gain_db"_s, t.voiceGainDb}};
    if (config.sound.voiceVolume)
        beat.insert(u"voice_volume"_s, *config.sound.voiceVolume);
    if (config.sound.backgroundLevel)
        beat.insert(u"background_level"_s, *config.sound.backgroundLevel);
    if (config.sound.muffle)
        beat.insert(u"muffle"_s, *config.sound.muffle);
    return beat;
}

double age(const std::string& path)
{
    struct stat info {};
    // Any failure of lstat counts as very old, not just a missing entry. `off` waits for an age of
    // 1.5 seconds, so without a heartbeat its wait ends at once.
    if (::lstat(path.c_str(), &info) != 0)
        return 1e9;
    const double modified = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) * 1e-9;
    // Negative when the modification time lies ahead of the wall clock.
    return wallNow() - modified;
}

int signalZero(pid_t pid)
{
    return ::kill(pid, 0) == 0 ? 0 : errno;
}

StatusReading readStatus(const std::string& dir, double now, const SignalZero& signal)
{
    StatusReading reading;
    reading.config = loadConfig(dir, now);
    // When no object can be read, the empty one stands in: it has no pid, so the tap reads as
    // stopped unless it is off.
    reading.heartbeat = readObject(dir + "/tap-heartbeat", HeartLimit).value_or(QJsonObject());
    const QJsonObject& heart = reading.heartbeat;
    reading.pid = heartbeatPid(heart.value(u"pid"_s));
    const double ts = number(heart.value(u"ts"_s)).value_or(0);
    const Config& config = reading.config;
    // Off is decided before the heartbeat is looked at, so a loop that is still winding down
    // already reads as off.
    if (config.stoppedByOwner || !config.configuredBgfx) {
        reading.state = "off";
        // The dereference relies on `offDetail` giving text in exactly the two cases tested above.
        // A new reason for off has to be added in both places.
        reading.detail = *offDetail(dir, config);
        return reading;
    }
    // Another user's process refuses the signal and reads as not running.
    if (!reading.pid || ts <= 0 || signal(*reading.pid) != 0) {
        reading.state = "stopped";
        reading.detail = "not running";
        return reading;
    }
    // The window allows three seconds of clock difference either way. With ts at 100, a now of 97
    // or 102.9 passes, while 96.9 and 103 are stale.
    if (now - ts >= 3 || now - ts < -3) {
        reading.state = "stale";
        reading.detail = "not responding (stale heartbeat)";
        return reading;
    }
    const QJsonValue permission = heart.value(u"permission"_s);
    if (permission.isString())
        reading.permission = permission.toString().toStdString();
    const QJsonValue device = heart.value(u"device"_s);
    // Only a JSON true counts as live; a missing value, 1 or "true" falls through to idle.
    if (heart.value(u"live"_s) == QJsonValue(true)) {
        reading.state = "live";
        reading.detail = "live on " + quotedText(device.isString() ? device.toString().toStdString() : "?") + " @ "
            + raw(heart.value(u"sample_rate"_s)) + " Hz";
    } else {
        reading.state = "idle";
        reading.detail =
            "running, idle (bgfx=" + raw(heart.value(u"bgfx"_s)) + ", permission " + reading.permission + ")";
    }
    return reading;
}

int status(const TapPaths& paths, bool asJSON, std::string& out, double now, const SignalZero& signal)
{
    const StatusReading reading = readStatus(paths.here, now, signal);
    const QJsonObject& heart = reading.heartbeat;
    const bool running = reading.state == "live" || reading.state == "idle";
    if (asJSON) {
        QJsonObject json{{u"state"_s, QString::fromStdString(reading.state)},
                         {u"permission"_s, QString::fromStdString(reading.permission)},
                         {u"detail"_s, QString::fromStdString(reading.detail)},
                         {u"bgfx"_s, reading.config.bgfx()},
                         {u"configured_bgfx"_s, reading.config.configuredBgfx},
                         {u"build_revision"_s, QString::fromUtf8(buildRevision())}};
        // A heartbeat left by a stopped or stale tap may still hold a revision, but it is passed
        // on only while the tap counts as running.
        if (running && heart.value(u"build_revision"_s).isString())
            json.insert(u"running_revision"_s, heart.value(u"build_revision"_s));
        out += jsonText(json) + "\n";
        return reading.exitCode();
    }
    std::string first = "corvane-tap: " + reading.detail;
    if (running) {
        const std::optional<double> amount = number(heart.value(u"amount"_s));
        // The pid is set here, because live and idle are reached only after `readStatus` has
        // checked it.
        first += "  pid=" + std::to_string(*reading.pid) + " speaker_pid=" + raw(heart.value(u"speaker_pid"_s))
            + " excluded=" + excludedList(heart.value(u"excluded"_s)) + "  speaking="
            + raw(heart.value(u"speaking"_s)) + " amount=" + formatted("%.2f", amount.value_or(0));
    }
    out += first + "\n";
    out += std::string("build: ") + buildRevision() + "\n";
    if (reading.config.stoppedByOwner && reading.config.configuredBgfx)
        out += "Saved off overrides configured bgfx=true.\n";
    out += std::string("config: bgfx=") + (reading.config.bgfx() ? "true" : "false") + " "
        + describe(reading.config) + "\n";
    // Unlike the details above, this is printed in every state, so for a tap that is off or
    // stopped it is the device its last heartbeat named.
    const QJsonValue device = heart.value(u"device"_s);
    out += "output: " + (device.isString() ? device.toString().toStdString() : std::string("unknown")) + "\n";
    return reading.exitCode();
}

bool voiceElsewhere(const std::string& device, std::uint32_t tapOutput, const AudioDeviceList& devices)
{
    if (device.empty() || !devices)
        return false;
    const QString wanted = QString::fromStdString(device);
    for (const AudioDevice& candidate : devices()) {
        if (!candidate.hasOutput)
            continue;
        // A device without a name can still be matched by its id, as "device 7".
        const QString name = candidate.name ? QString::fromStdString(*candidate.name)
                                            : u"device "_s + QString::number(candidate.id);
        // Only the device name is lowered, so the text must arrive in lower case: "usb" matches
        // "USB Headset". The first match decides, even if a later device would match too.
        if (name.toLower().contains(wanted))
            return candidate.id != tapOutput;
    }
    return false;
}
