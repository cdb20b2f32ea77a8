#pragma once

#include "platform/CancelToken.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class SharedFolder;

// The three sound settings, each in its range once clamped.
struct MacSoundValues {
    int voiceVolume = 100;     // 10 to 100, percent
    int backgroundLevel = 28;  // 0 to 100, percent of other apps' sound left while the persona speaks
    int muffle = 80;           // 0 to 100, of the muffle scale (20000 Hz down to 250 Hz)

    bool operator==(const MacSoundValues&) const = default;
    MacSoundValues clamped() const;
};

// The tap helper's state as the application presents it.
struct MacTapStatus {
    enum class Case { live, permission, starting, off, stopped, notRunning, notInstalled, unsupported };

    Case kind = Case::notInstalled;
    QString device;      // live: the output it plays on
    bool asking = false; // permission: the system is asking the user

    bool operator==(const MacTapStatus&) const = default;

    static MacTapStatus live(QString device) { return {Case::live, std::move(device), false}; }
    static MacTapStatus permission(bool asking) { return {Case::permission, {}, asking}; }
    static MacTapStatus of(Case kind) { return {kind, {}, false}; }
};

// The files the application shares with the tap helper in the speaker agent's folder: one
// operation per file. The folder is held open, so every file read or written is in the folder
// that was found, even when its path is swapped meanwhile. Copies share that folder and may be
// used on any thread, except voiceOutputElsewhere (main thread only).
class MacSoundStore {
public:
    // What a null signal to a pid gives: 0 when it is delivered, else its errno.
    using Liveness = std::function<int(qint32 pid)>;

    // One fresh reading of the tap helper's heartbeat.
    struct Heartbeat {
        qint32 pid = 0;
        double at = 0;  // seconds since 1970, its "ts"
        bool live = false;
        std::optional<bool> bgfx;
        QString permission;
        QString device;
        QJsonObject preview;
    };

    // The store of the speaker agent's folder named by its unit in `home`; none when there is no
    // such folder or it cannot be opened.
    static std::optional<MacSoundStore> locate(const QString& home);
    // The store of a given folder.
    static std::optional<MacSoundStore> open(const QString& root, const QString& home, Liveness liveness = {});

    const QString& root() const { return m_root; }
    const QString& home() const { return m_home; }
    bool osSupportsTap() const { return true; }  // every Linux sound server can be tapped

    QJsonObject config() const;
    MacSoundValues legacyValues() const;
    QMap<QString, int> readMix() const;
    MacSoundValues values() const;
    QMap<QString, int> entriesToWrite(const MacSoundValues& values) const;
    // Throws MacSoundFileError; the draft stays when the saved file could not be written.
    void writeMix(const MacSoundValues& values) const;
    void writeDraft(const MacSoundValues& values, double expires) const;
    void removeExpiredDraft(double now) const;
    void removeDraft() const;
    bool voiceOutputElsewhere() const;
    double voiceGainDb(int volume) const;
    bool isSpeaking() const;
    std::optional<Heartbeat> heartbeat(double now) const;
    MacTapStatus tapStatus(double now) const;
    void writePreviewRequest(const QString& id, double created) const;
    void removePreviewRequest() const;

    // The preview samples in "sound-preview".
    void ensurePreviewFolder() const;
    QString backgroundSampleURL() const;
    QString writeBackgroundSample() const;
    QString voiceSampleURL() const;
    std::optional<QString> cachedVoiceName() const;
    // Decodes the compressed sample and writes it with its voice's name; throws.
    QCoro::Task<> writeVoiceSample(QByteArray audio, QString voice, CancelToken token) const;

private:
    MacSoundStore(QString root, QString home, std::shared_ptr<const SharedFolder> folder, Liveness liveness);
    std::shared_ptr<const SharedFolder> previewFolder() const;

    QString m_root;
    QString m_home;
    std::shared_ptr<const SharedFolder> m_folder;
    Liveness m_liveness;
};
