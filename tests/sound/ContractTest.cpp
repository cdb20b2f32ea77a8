/*
 * Runs the sound store against a table of fixture folders, one row per subfolder of the contract
 * directory. For each row the fixture files are laid out in a fresh folder, a store is opened on
 * it with a fixed answer about process liveness, and its readings are turned into JSON under the
 * table's keys. These are compared with the row's expect.json, which also supplies the current
 * time, so results do not depend on the real clock. A new row needs no code unless it uses a new
 * key or kind.
 */
#include "sound/MacSoundStore.h"

#include "SoundFolder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The build has to define the macro as a quoted string literal.
const QString ContractRoot = QStringLiteral(CORVANE_CONTRACT_DIR);

QJsonObject readExpect(const QString& row)
{
    QFile file(ContractRoot + u'/' + row + u"/expect.json"_s);
    // EXPECT and not ASSERT, because ASSERT works only in functions that return void. When the
    // file cannot be opened the failure is recorded and the result is an empty object.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << row.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Lays one row's fixture out in the folder: its plain files, then what git cannot hold.
void layOut(const QString& row, const QJsonObject& expect, const SoundFolder& folder)
{
    const QString files = ContractRoot + u'/' + row + u"/files"_s;
    for (const QString& name : QDir(files).entryList(QDir::Files | QDir::Hidden))
        folder.write(name, [&] {
            // A fixture that cannot be opened is laid out as an empty file.
            QFile file(files + u'/' + name);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }());
    // These entries come after the plain files. Their paths are relative to the sound folder.
    for (const QJsonValue& value : expect.value(u"make"_s).toArray()) {
        const QJsonObject make = value.toObject();
        const QString path = folder.path(make.value(u"path"_s).toString());
        const QString kind = make.value(u"kind"_s).toString();
        if (kind == u"fifo"_s) {
            ::mkfifo(QFile::encodeName(path).constData(), 0600);
        } else if (kind == u"folder"_s) {
            // Creates one level only, so a parent has to exist already.
            QDir().mkdir(path);
        } else if (kind == u"link"_s) {
            // The target is used as the table gives it and is not placed under the folder.
            QFile::link(make.value(u"target"_s).toString(), path);
        } else if (kind == u"padded"_s) {
            // Fills the file up to an exact size with trailing spaces, which leave the JSON valid,
            // so that size alone can decide the reading. The size counts UTF-8 bytes: {} with size
            // 10 gets 8 spaces.
            const QByteArray json = make.value(u"json"_s).toString().toUtf8();
            folder.write(make.value(u"path"_s).toString(),
                         json + QByteArray(make.value(u"size"_s).toInteger() - json.size(), ' '));
        } else {
            // Fails the row, so a misspelt kind cannot pass as a fixture that was never made.
            ADD_FAILURE() << "unknown kind " << kind.toStdString();
        }
    }
}

// Gives the error number a kill() probe would leave: 0 for a running process, EPERM for one that
// exists but may not be signalled, ESRCH for none. A row without the key counts as gone.
int livenessOf(const QJsonObject& expect)
{
    const QString liveness = expect.value(u"liveness"_s).toString(u"gone"_s);
    return liveness == u"alive"_s ? 0 : liveness == u"eperm"_s ? EPERM : ESRCH;
}

QJsonObject valuesReading(const MacSoundValues& values)
{
    return {{u"voice_volume"_s, values.voiceVolume},
            {u"background_level"_s, values.backgroundLevel},
            {u"muffle"_s, values.muffle}};
}

// Null stands for no heartbeat at all, while a heartbeat that lacks only bgfx keeps its object and
// has null under that key. Rows can tell the two apart.
QJsonValue heartbeatReading(const std::optional<MacSoundStore::Heartbeat>& reading)
{
    if (!reading)
        return QJsonValue::Null;
    return QJsonObject{{u"pid"_s, reading->pid},
                       {u"live"_s, reading->live},
                       {u"bgfx"_s, reading->bgfx ? QJsonValue(*reading->bgfx) : QJsonValue(QJsonValue::Null)},
                       {u"permission"_s, reading->permission},
                       {u"device"_s, reading->device}};
}

// Only live and permission carry a detail besides the case name. Leaving out a default label lets
// the compiler warn when a new case is not handled.
QJsonObject statusReading(const MacTapStatus& status)
{
    using Case = MacTapStatus::Case;
    switch (status.kind) {
    case Case::live: return {{u"case"_s, u"live"_s}, {u"device"_s, status.device}};
    case Case::permission: return {{u"case"_s, u"permission"_s}, {u"asking"_s, status.asking}};
    case Case::starting: return {{u"case"_s, u"starting"_s}};
    case Case::off: return {{u"case"_s, u"off"_s}};
    case Case::stopped: return {{u"case"_s, u"stopped"_s}};
    case Case::notRunning: return {{u"case"_s, u"notRunning"_s}};
    case Case::notInstalled: return {{u"case"_s, u"notInstalled"_s}};
    case Case::unsupported: return {{u"case"_s, u"unsupported"_s}};
    }
    return {};
}

// What the application reads of the folder, under the keys of the contract table.
QJsonObject appReading(const MacSoundStore& store, double now)
{
    QJsonObject mix;
    const QMap<QString, int> entries = store.readMix();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        mix.insert(it.key(), it.value());
    return {{u"legacy"_s, valuesReading(store.legacyValues())},
            {u"voice_gain_db_at_100"_s, store.voiceGainDb(100)},
            {u"mix"_s, mix},
            {u"values"_s, valuesReading(store.values())},
            {u"heartbeat"_s, heartbeatReading(store.heartbeat(now))},
            {u"tap_status"_s, statusReading(store.tapStatus(now))}};
}

TEST(Contract, theApplicationReadsEveryRowAsTheTableSays)
{
    const QStringList rows = QDir(ContractRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Guards against a wrong or nearly empty directory, where the loop would pass without checking
    // much.
    ASSERT_GE(rows.size(), 20);
    for (const QString& row : rows) {
        SCOPED_TRACE(row.toStdString());
        const QJsonObject expect = readExpect(row);
        const QJsonObject app = expect.value(u"app"_s).toObject();
        const double now = expect.value(u"now"_s).toDouble();
        const SoundFolder folder;
        layOut(row, expect, folder);
        // Opened only after the layout, so that the store finds the complete folder.
        const MacSoundStore store = folder.store(livenessOf(expect));

        const QJsonObject actual = appReading(store, now);
        // Goes through the keys the row lists and not through all the readings, so a row states
        // only what it is about. A listed key that appReading() does not produce fails.
        for (auto it = app.constBegin(); it != app.constEnd(); ++it) {
            // This key describes the effect of an action, not a reading, and is checked below.
            if (it.key() == u"draft_after_cleanup"_s)
                continue;
            EXPECT_EQ(actual.value(it.key()), it.value()) << it.key().toStdString() << ": read "
                                                          << QJsonDocument(QJsonObject{{it.key(), actual.value(it.key())}})
                                                                 .toJson(QJsonDocument::Compact)
                                                                 .toStdString();
        }
        if (app.contains(u"draft_after_cleanup"_s)) {
            // Comes after the comparison because it can delete a file in the folder.
            store.removeExpiredDraft(now);
            EXPECT_EQ(folder.exists(u"sound-mix.draft.json"_s), app.value(u"draft_after_cleanup"_s).toBool());
        }
    }
}

}  // namespace
