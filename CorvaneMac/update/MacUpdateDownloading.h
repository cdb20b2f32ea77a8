#pragma once

#include "platform/CancelToken.h"
#include "update/UpdateFeed.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

// Fetches an update archive into a file.
class MacUpdateDownloading {
public:
    // Told the fraction received, 0 to 1.
    using Progress = std::function<void(double fraction)>;

    virtual ~MacUpdateDownloading() = default;

    // Returns once exactly the package's bytes are in the new file `destination`. Throws
    // MacSelfUpdateError; cancelled once the token is cancelled.
    virtual QCoro::Task<> download(UpdatePackage package, QString destination, Progress progress, CancelToken token) = 0;
};
