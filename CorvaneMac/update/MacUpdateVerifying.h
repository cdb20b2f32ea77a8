#pragma once

#include "update/ReleaseVersion.h"
#include "update/UpdateFeed.h"

#include <QString>

#include <qcoro/qcorotask.h>

// Decides whether an unpacked update may replace the installed application.
class MacUpdateVerifying {
public:
    virtual ~MacUpdateVerifying() = default;

    // Returns when the application at `app` is the maker's signed release `release` of the
    // application `bundleIdentifier`, newer than the installed build (0 when none is known).
    // Throws MacSelfUpdateError: notPermitted, signatureInvalid, bundleMismatch, downgrade or
    // unexpectedContents.
    virtual QCoro::Task<> verify(QString app, QString bundleIdentifier, ReleaseVersion release, UpdatePackage package,
                                 qint64 installedBuild) = 0;
};
