#pragma once

#include "update/MacUpdateSignature.h"
#include "update/MacUpdateVerifying.h"

// Checks an unpacked update, first to fail decides: the release's signature (the archive's digest
// was checked against the package before unpacking), then the manifest's identifier and build,
// then the contents: bin/CorvaneMac a regular executable file and nothing but files and folders.
// Runs no program. The file checks run off the main thread.
class MacCodeVerifier final : public MacUpdateVerifying {
public:
    explicit MacCodeVerifier(MacUpdateSignature signature = MacUpdateSignature::builtIn());

    QCoro::Task<> verify(QString app, QString bundleIdentifier, ReleaseVersion release, UpdatePackage package,
                         qint64 installedBuild) override;

    // The manifest names the identifier exactly (else bundleMismatch) and a build of digits only
    // that equals the feed's build, which the signature covers, and exceeds the installed one
    // (else downgrade).
    static void checkManifest(const QString& app, const QString& bundleIdentifier, qint64 feedBuild, qint64 installedBuild);
    // unexpectedContents unless bin/CorvaneMac is a regular executable file and everything in the
    // folder is a file or a folder, links included.
    static void checkContents(const QString& app);

private:
    MacUpdateSignature m_signature;
};
