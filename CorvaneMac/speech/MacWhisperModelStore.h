#pragma once

#include "platform/AsyncTask.h"
#include "speech/MacModelDownload.h"
#include "speech/MacVoiceInputPrefs.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The Whisper model files in ~/.local/share/Corvane/models: which are installed, the one verified
// download that may run (with its progress and last error), and removal. The voice settings show
// and drive it; the speech-to-text manager asks it for a model's path. Partial files an earlier
// run left behind are swept when the store is made. Main thread only; the preferences must
// outlive the store.
class MacWhisperModelStore final : public QObject {
    Q_OBJECT

public:
    using Kind = MacVoiceInputPrefs::WhisperModelKind;

    struct Options {
        QString directory;
        // Each kind's published size and digest; tests serve files of their own.
        std::function<MacModelExpectation(Kind)> expectation;

        static Options standard();
    };

    static QString defaultDirectory();
    static MacModelExpectation publishedExpectation(Kind kind);

    explicit MacWhisperModelStore(const MacVoiceInputPrefs& prefs, Options options = Options::standard(),
                                  QObject* parent = nullptr);
    ~MacWhisperModelStore() override;

    const QString& directory() const { return m_options.directory; }
    QString modelPath(Kind kind) const;

    // Published. The kinds whose file is there and not empty, in the order of the kinds.
    const QList<Kind>& installed() const { return m_installed; }
    std::optional<Kind> downloading() const { return m_downloading; }
    // 0 to 1; 0 while nothing downloads.
    double progress() const { return m_progress; }
    // The description of the last failed download; cleared when the next one starts.
    const std::optional<QString>& downloadError() const { return m_downloadError; }

    // Reads the file system each time.
    bool isInstalled(Kind kind) const;
    // Publishes `installed` anew, changed or not.
    void refreshInstalled();
    // Starts the verified download of the kind, replacing any running download; returns at once.
    void download(Kind kind);
    // Stops the running download; its files go as it winds down. `downloadError` stays.
    void cancelDownload();
    // Deletes the kind's file, cancelling its download first. Throws FileSystemError, leaving
    // `installed` as it was.
    void remove(Kind kind);
    // The removal the user confirmed: clears the last error, removes the kind's file, and keeps a
    // failure's description as `downloadError` (the model then stays installed).
    void discard(Kind kind);

Q_SIGNALS:
    void installedChanged();
    void downloadingChanged();
    void progressChanged(double progress);
    void downloadErrorChanged();

private:
    static QCoro::Task<> runDownload(QPointer<MacWhisperModelStore> store,
                                     std::shared_ptr<QNetworkAccessManager> network, QUuid id, QUrl url,
                                     QString destination, MacModelExpectation expected, CancelToken token);
    void finishDownload(QUuid id, const std::exception_ptr& failure);
    void sweepPartialFiles() const;
    void setDownloading(std::optional<Kind> kind);
    void setProgress(double progress);
    void setDownloadError(std::optional<QString> error);

    const MacVoiceInputPrefs& m_prefs;
    const Options m_options;
    std::shared_ptr<QNetworkAccessManager> m_network;  // shared with a download winding down
    QList<Kind> m_installed;
    std::optional<Kind> m_downloading;
    double m_progress = 0;
    std::optional<QString> m_downloadError;
    AsyncTask m_downloadTask;
    std::optional<QUuid> m_downloadID;
};
