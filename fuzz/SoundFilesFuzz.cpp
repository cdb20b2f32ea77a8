// Feeds the application's readers of the files it shares with the tap helper what another program
// might leave in the speaker agent's folder, and its WAV reader any bytes: reading never fails or
// blocks, every value stays within its range, gains stay finite, a heartbeat names one process,
// and a WAV reading holds exactly the samples its size allows.
//
// Input: one byte choosing the file (0: config.json, 1: sound-mix.json, 2: sound-mix.draft.json,
// 3: tap-heartbeat with bgfx configured on, 4: sound-preview/voice.json, 5: WAV bytes), then the
// file's bytes.

#include "sound/MacSoundStore.h"
#include "sound/PreviewMusic.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "SoundFilesFuzz: %s\n", what);
        std::abort();
    }
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the fixture");
    file.write(bytes);
}

void checkValues(const MacSoundValues& values)
{
    check(values.voiceVolume >= 10 && values.voiceVolume <= 100, "voice out of range");
    check(values.backgroundLevel >= 0 && values.backgroundLevel <= 100, "background out of range");
    check(values.muffle >= 0 && values.muffle <= 100, "muffle out of range");
}

void checkWav(const QByteArray& bytes)
{
    const std::optional<WavSamples> samples = readWav(bytes);
    if (!samples)
        return;
    check(!samples->channels.empty() && samples->sampleRate > 0, "a reading without channels or rate");
    const std::size_t frames = samples->channels.front().size();
    for (const std::vector<float>& channel : samples->channels)
        check(channel.size() == frames, "channels of different lengths");
    check(44 + frames * samples->channels.size() * 4 == std::size_t(bytes.size()), "samples and size disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static QTemporaryDir folder;
    static QTemporaryDir home;
    static const QString names[] = {u"config.json"_s, u"sound-mix.json"_s, u"sound-mix.draft.json"_s,
                                    u"tap-heartbeat"_s, u"sound-preview/voice.json"_s};
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const int choice = data[0] % 6;
    if (choice == 5) {
        checkWav(bytes);
        return 0;
    }
    for (const QString& name : names)
        QFile::remove(folder.filePath(name));
    QDir(folder.path()).mkdir(u"sound-preview"_s);
    put(folder.filePath(names[choice]), bytes);
    if (choice == 3)
        put(folder.filePath(u"config.json"_s), R"({"bgfx": true})");
    put(folder.filePath(u"sound-preview/voice.wav"_s), {});

    int signalled = 0;
    const std::optional<MacSoundStore> store = MacSoundStore::open(folder.path(), home.path(), [&](qint32 pid) {
        check(pid > 0, "signalled a pid that is not one process");
        ++signalled;
        return 0;
    });
    check(store.has_value(), "no store");
    constexpr double Now = 1'800'000'000;
    checkValues(store->legacyValues());
    checkValues(store->values());
    for (const int value : store->readMix())
        check(value >= 0 && value <= 100, "a saved entry out of range");
    for (const int volume : {10, 55, 100})
        check(std::isfinite(store->voiceGainDb(volume)), "voice gain not finite");
    store->removeExpiredDraft(Now);
    store->tapStatus(Now);
    if (const std::optional<MacSoundStore::Heartbeat> beat = store->heartbeat(Now))
        check(beat->pid > 0 && beat->at <= Now && beat->at > Now - 3, "a stale or unnamed heartbeat");
    check(signalled <= 2, "signalled more than once a reading");
    (void)store->cachedVoiceName();
    return 0;
}
