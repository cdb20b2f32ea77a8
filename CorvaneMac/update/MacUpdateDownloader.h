#pragma once

#include "update/MacUpdateDownloading.h"
#include "update/UpdateOrigin.h"

#include <QSslConfiguration>

#include <chrono>
#include <optional>

// Downloads update archives from the maker's download host only: https, no cookie, credential or
// cache, at most three redirects each judged by the download-host rule, exactly the package's size.
// The body streams into a file created anew (mode 0600, never through a link) by a writer thread,
// so the archive is never held whole and the interface never waits on the disk. Progress is told
// on the main thread each time the whole percentage changes.
class MacUpdateDownloader final : public MacUpdateDownloading {
public:
    struct Settings {
        std::chrono::milliseconds idleTimeout{30'000};
        std::chrono::milliseconds resourceTimeout{900'000};
        UpdateOrigin origin = UpdateOrigin::current();
        // The TLS settings; tests trust their own certificate here.
        std::optional<QSslConfiguration> tls;
    };

    MacUpdateDownloader();
    explicit MacUpdateDownloader(Settings settings);

    QCoro::Task<> download(UpdatePackage package, QString destination, Progress progress, CancelToken token) override;

private:
    Settings m_settings;
};
