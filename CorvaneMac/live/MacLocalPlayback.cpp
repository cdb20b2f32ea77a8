#include "live/MacLocalPlayback.h"

#include "hub/HubState.h"
#include "hub/JsonReader.h"
#include "live/detail/SpeakerUnitFile.h"
#include "platform/SystemClock.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QUuid>

using namespace Qt::StringLiterals;
using SpeakerUnitFile::childPath;

namespace {

constexpr qint64 smallFileLimit = 32768;
constexpr double heartbeatFreshness = 8;  // seconds; older heartbeats mean the agent is gone
constexpr double drainedWindow = 30;      // seconds a finished line stays worth reporting
constexpr double rootLifetime = 60;
constexpr double missingRootLifetime = 5;
constexpr qsizetype rootCacheLimit = 16;
constexpr qsizetype attemptIdLength = 32;
constexpr mode_t privateFolderBits = 077;  // per-attempt skip folders: nobody else at all
constexpr mode_t sharedFolderBits = 022;   // the root: nobody else may write

const Clock& clockOf(const MacLocalPlayback::Environment& environment)
{
    static const SystemClock system;
    return environment.clock ? *environment.clock : system;
}

// The unit file as it was when a root was looked up; all zero while there was none.
struct UnitIdentity {
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    bool operator==(const UnitIdentity&) const = default;
};

struct RootCacheEntry {
    std::optional<QString> root;
    double expiresAt = 0;  // uptime seconds
    UnitIdentity unit;
};

// One answer per home, shared by every caller in the process. Lookups and stores lock separately
// and the unit file is parsed outside the lock, so two callers that miss together may both parse;
// the later store wins.
class RootCache {
public:
    std::optional<RootCacheEntry> live(const QString& home, double now)
    {
        const QMutexLocker lock(&m_mutex);
        const auto found = m_entries.constFind(home);
        if (found == m_entries.cend() || found->expiresAt <= now)
            return std::nullopt;
        return *found;
    }

    void store(const QString& home, RootCacheEntry entry)
    {
        const QMutexLocker lock(&m_mutex);
        if (m_entries.size() > rootCacheLimit)
            m_entries.clear();
        m_entries.insert(home, std::move(entry));
    }

private:
    QMutex m_mutex;
    QHash<QString, RootCacheEntry> m_entries;
};

RootCache& rootCache()
{
    static RootCache cache;
    return cache;
}

QString unitPath(const QString& home)
{
    return childPath(home, u".config/systemd/user/corvane-speaker.service");
}

bool isFolder(const QString& path)
{
    const SharedFileResult<FileStatus> status = FileStatus::lookup(path);
    return status && status.value().type == FileType::Folder;
}

bool isValid(const RootCacheEntry& entry, const std::optional<UnitIdentity>& unit)
{
    return unit ? entry.unit == *unit : entry.unit.inode == 0;
}

struct Heartbeat {
    double at = 0;
    QMap<QString, double> done;
    std::optional<QString> device;

    static Heartbeat decode(const QJsonValue& json)
    {
        const JsonReader in(json, "Heartbeat");
        Heartbeat heartbeat{in.required<double>("at"), {}, std::nullopt};
        if (const std::optional<QJsonObject> done = in.optional<QJsonObject>("done")) {
            for (auto entry = done->begin(); entry != done->end(); ++entry) {
                if (!entry.value().isDouble())
                    in.fail("done", "expected numbers");
                heartbeat.done.insert(entry.key(), entry.value().toDouble());
            }
        }
        heartbeat.device = in.optional<QString>("device");
        return heartbeat;
    }
};

// The heartbeat object, or a bare number standing for its time alone.
std::optional<Heartbeat> decodeHeartbeat(const QByteArray& bytes)
{
    // Wrapped in a list so that a bare number parses too; anything beside one value fails.
    const QJsonDocument document = QJsonDocument::fromJson('[' + bytes + ']');
    const QJsonArray values = document.array();
    if (values.size() != 1)
        return std::nullopt;
    const QJsonValue value = values.first();
    if (value.isDouble())
        return Heartbeat{value.toDouble(), {}, std::nullopt};
    try {
        return Heartbeat::decode(value);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

bool isAttemptId(const QByteArray& bytes)
{
    if (bytes.size() != attemptIdLength)
        return false;
    for (const char c : bytes) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

SharedFileResult<SharedFolder> ownedFolder(const QString& path, mode_t forbiddenBits,
                                           const MacLocalPlayback::Environment& environment)
{
    const AccessChecks access = AccessChecks().withOwner(environment.owner).forbidding(forbiddenBits).requiring(0700);
    return SharedFolder::open(path, access);
}

// Where skip requests for an attempt go: the attempt's own folder, open to nobody else, when the
// agent named a device; else the root, which nobody else may write.
SharedFileResult<SharedFolder> openSkipFolder(const QString& root, const QString& id,
                                              const std::optional<QString>& device,
                                              const MacLocalPlayback::Environment& environment)
{
    if (device)
        return ownedFolder(childPath(root, QString(u"skip.local-"_s + id)), privateFolderBits, environment);
    return ownedFolder(root, sharedFolderBits, environment);
}

// Whether a speaking marker is there; none when something else than a regular file is.
std::optional<bool> isSpeaking(const QString& root)
{
    const SharedFileResult<FileStatus> marker = FileStatus::lookup(childPath(root, u"speaking"));
    if (!marker)
        return marker.failure() == SharedFileFailure::Missing ? std::optional(false) : std::nullopt;
    if (marker.value().type != FileType::Regular)
        return std::nullopt;
    return true;
}

}  // namespace

std::optional<QString> MacLocalPlayback::speakerRoot(const QString& home, const Environment& environment)
{
    const QString unit = unitPath(home);
    const SharedFileResult<FileStatus> unitStatus = FileStatus::lookup(unit);
    std::optional<UnitIdentity> identity;
    if (unitStatus && unitStatus.value().type == FileType::Regular) {
        const FileStatus& status = unitStatus.value();
        identity = UnitIdentity{static_cast<quint64>(status.identity.inode), status.size, status.modifiedSeconds,
                                status.modifiedNanoseconds};
    }
    const double now = clockOf(environment).uptime();

    const std::optional<RootCacheEntry> cached = rootCache().live(home, now);
    if (cached && isValid(*cached, identity)) {
        if (!cached->root)
            return std::nullopt;
        if (isFolder(*cached->root))
            return cached->root;
    }

    std::optional<QString> root;
    if (identity) {
        if (const std::optional<QByteArray> bytes = readSmallFile(unit, environment))
            root = SpeakerUnitFile::agentRoot(*bytes);
    }
    const double lifetime = root ? rootLifetime : missingRootLifetime;
    rootCache().store(home, {root, now + lifetime, identity.value_or(UnitIdentity{})});
    return root;
}

std::optional<MacLocalPlayback> MacLocalPlayback::read(const QString& home, double now, const Environment& environment)
{
    const std::optional<QString> root = speakerRoot(home, environment);
    if (!root)
        return std::nullopt;
    const std::optional<QByteArray> bytes = readSmallFile(childPath(*root, u"heartbeat"), environment);
    if (!bytes)
        return std::nullopt;
    const std::optional<Heartbeat> heartbeat = decodeHeartbeat(*bytes);
    if (!heartbeat)
        return std::nullopt;
    const double age = now - heartbeat->at;
    if (!(age >= 0 && age < heartbeatFreshness))
        return std::nullopt;
    const std::optional<bool> playing = isSpeaking(*root);
    if (!playing)
        return std::nullopt;

    MacLocalPlayback reading;
    reading.playing = *playing;
    for (auto entry = heartbeat->done.cbegin(); entry != heartbeat->done.cend(); ++entry) {
        const double since = now - entry.value();
        if (since >= 0 && since <= drainedWindow)
            reading.drained.insert(entry.key(), entry.value());
    }
    reading.device = heartbeat->device;
    reading.root = root;
    if (reading.playing)
        reading.attempt = Attempt::read(home, *root, heartbeat->device, environment);
    return reading;
}

std::optional<Line> MacLocalPlayback::lastDrainedLine(const MacLocalPlayback& reading, const QList<Line>& lines,
                                                      const QString& device)
{
    const Line* latest = nullptr;
    double latestTime = 0;
    for (const Line& line : lines) {
        if (line.device != device || line.text.isEmpty())
            continue;
        const auto byId = reading.drained.constFind(line.id);
        const auto byGroup = reading.drained.constFind(line.group.value_or(line.id));
        if (byId == reading.drained.cend() && byGroup == reading.drained.cend())
            continue;
        const double time = byId != reading.drained.cend() ? *byId : *byGroup;
        if (!latest || time > latestTime) {
            latest = &line;
            latestTime = time;
        }
    }
    return latest ? std::optional(*latest) : std::nullopt;
}

std::optional<QByteArray> MacLocalPlayback::readSmallFile(const QString& path, const Environment& environment)
{
    // Only the owner is checked: the agent's own modes are its business, but a file someone else
    // planted must not speak for it.
    const SharedFileResult<SharedFile> file =
        SharedFile::open(path, SizeRange{1, smallFileLimit}, AccessChecks().withOwner(environment.owner).forbidding(0));
    if (!file)
        return std::nullopt;
    SharedFileResult<QByteArray> bytes = file.value().readAll();
    if (!bytes)
        return std::nullopt;
    return std::move(bytes).value();
}

std::optional<SharedFolder> MacLocalPlayback::openOwnedFolder(const QString& path, mode_t forbiddenBits,
                                                              const Environment& environment)
{
    SharedFileResult<SharedFolder> folder = ownedFolder(path, forbiddenBits, environment);
    if (!folder)
        return std::nullopt;
    return std::move(folder).value();
}

std::optional<MacLocalPlayback::Attempt> MacLocalPlayback::Attempt::read(const QString& home, const QString& root,
                                                                         const std::optional<QString>& device,
                                                                         const Environment& environment)
{
    const std::optional<QByteArray> bytes = readSmallFile(childPath(root, u"playback-attempt"), environment);
    if (!bytes || !isAttemptId(*bytes))
        return std::nullopt;
    const QString id = QString::fromLatin1(*bytes);
    if (!openSkipFolder(root, id, device, environment))
        return std::nullopt;
    return Attempt{home, root, id, device};
}

bool MacLocalPlayback::Attempt::isCurrent(const Environment& environment) const
{
    const double now = clockOf(environment).wallSeconds();
    const std::optional<MacLocalPlayback> reading = MacLocalPlayback::read(home, now, environment);
    return reading && reading->attempt == *this;
}

SharedFileResult<> MacLocalPlayback::Attempt::requestSkip(double now, const Environment& environment) const
{
    const QByteArray request = QJsonDocument(QJsonArray{now, id}).toJson(QJsonDocument::Compact);
    const SharedFileResult<SharedFolder> folder = openSkipFolder(root, id, device, environment);
    if (!folder)
        return folder.error();
    const QString name =
        device ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".json"_s : u"skip.line"_s;
    return folder.value().writeAtomically(name, request);
}
