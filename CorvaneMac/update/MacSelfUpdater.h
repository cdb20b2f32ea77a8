#pragma once

#include "platform/AsyncTask.h"
#include "update/MacSelfUpdateError.h"
#include "update/MacUpdateSignature.h"
#include "update/ReleaseVersion.h"
#include "update/UpdateFeed.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class MacUpdateDownloading;
class MacUpdateExtracting;
class MacUpdateInstalling;
class MacUpdateVerifying;

// Turns an available update into the installed and relaunched application: downloads the archive
// into a private work folder beside the installed one, checks its size and digest, unpacks it,
// verifies the unpacked copy, swaps it in and starts it once this process has quit. Nothing is
// replaced unless every check passed. Publishes one phase. Main thread only.
class MacSelfUpdater final : public QObject {
    Q_OBJECT

public:
    // What the updater is doing. Two downloading phases are equal when their fractions are, two
    // failed ones when their errors are.
    struct Phase {
        enum class Kind { downloading, failed, idle, verifying, installing };
        Kind kind = Kind::idle;
        double fraction = 0;
        std::optional<MacSelfUpdateError> error;

        static Phase downloading(double fraction) { return {Kind::downloading, fraction, std::nullopt}; }
        static Phase failed(MacSelfUpdateError error) { return {Kind::failed, 0, error}; }
        static Phase of(Kind kind) { return {kind, 0, std::nullopt}; }
        bool isBusy() const { return kind == Kind::downloading || kind == Kind::verifying || kind == Kind::installing; }
        bool operator==(const Phase&) const = default;
    };

    // The parts that do the work; each can be replaced on its own.
    struct Parts {
        std::function<bool()> isPermitted;
        std::shared_ptr<MacUpdateDownloading> downloader;
        std::shared_ptr<MacUpdateExtracting> extractor;
        std::shared_ptr<MacUpdateVerifying> verifier;
        std::shared_ptr<MacUpdateInstalling> installer;
        // Where work folders are made, given the installed application.
        std::function<QString(const QString&)> workParent;
        // The key the release's signature is checked with before anything is fetched.
        MacUpdateSignature signature = MacUpdateSignature::builtIn();

        // The application's own parts.
        static Parts defaults();
    };

    static inline const QString DefaultBundleIdentifier = QStringLiteral("com.cvqk93.corvane.mac");
    static inline const QStringList AllowedAppNames{QStringLiteral("Corvane"), QStringLiteral("CorvaneMac")};

    MacSelfUpdater(QString installedApp, QString bundleIdentifier, Parts parts, QObject* parent = nullptr);
    // The running application's installed folder, its identifier and the default parts.
    explicit MacSelfUpdater(QObject* parent = nullptr);
    ~MacSelfUpdater() override;

    const QString& installedApp() const { return m_installedApp; }
    const QString& bundleIdentifier() const { return m_bundleIdentifier; }
    // Published.
    const Phase& phase() const { return m_phase; }
    bool hasTask() const { return m_task.has_value(); }

    // Starts an update to the release's package unless busy; the result shows in phase.
    void start(UpdatePackage package, ReleaseVersion release, std::optional<ReleaseVersion> current);
    // Stops a download or verification; ignored otherwise.
    void cancel();

    // False when any of the four opt-out variables is set (even empty), in a test process, or when
    // this build trusts no update key.
    static bool defaultIsPermitted();
    // The installed application's own folder: the swap is then a rename on one file system.
    static QString defaultWorkParent(const QString& installedApp);
    // A new "corvane-update-<UUID>" folder of mode 0700 in the parent; installFailed otherwise.
    static QString makeWorkFolder(const QString& parent);
    // The archive is a regular file of exactly the size whose SHA-256 is the digest; sizeMismatch or
    // checksumMismatch otherwise. Blocking: run it off the main thread.
    static void verifyArchive(const QString& archive, qint64 size, const QString& sha256);
    // The one application folder the archive held, named one of AllowedAppNames and no link;
    // unexpectedContents otherwise.
    static QString findExtractedApp(const QString& extracted);

Q_SIGNALS:
    void phaseChanged(const MacSelfUpdater::Phase& phase);
    // The new copy is installed and waits for this process to end: the application should quit.
    void terminationRequested();

private:
    struct Run;

    static QCoro::Task<> runUpdate(QPointer<MacSelfUpdater> self, std::shared_ptr<const Run> run, CancelToken token);
    static void throwIfStale(const QPointer<MacSelfUpdater>& self, const Run& run, const CancelToken& token);
    void reportProgress(double fraction, qint64 generation);
    void finishRun(const Run& run, const Phase& failure);
    void setPhase(const Phase& phase);

    QString m_installedApp;
    QString m_bundleIdentifier;
    Parts m_parts;
    Phase m_phase;
    std::optional<AsyncTask> m_task;
    qint64 m_generation = 0;
};
