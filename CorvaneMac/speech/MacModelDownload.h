#pragma once

#include "platform/CancelToken.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QUrl;

// What a model file must be: its exact size and its SHA-256 digest in hexadecimal.
struct MacModelExpectation {
    qint64 size = 0;
    QString sha256;
};

// The verified download of one model file. The body streams into a hidden partial file beside the
// destination ("." + name + "." + UUID + ".part", mode 0600) while a worker thread writes and
// hashes each piece, so nothing large is held in memory and the interface never waits. Only a
// file of the expected digest is moved into place, by one atomic rename over any older copy; a
// body longer than the expected size is refused as soon as it grows past it. Every other way out
// removes the partial file and leaves an installed copy as it was.
namespace MacModelDownload {

using Progress = std::function<void(double fraction)>;

// Redirects are followed while they stay on https (the digest decides what is kept); a transfer
// silent for 60 s fails. Progress runs from 0 to at most 0.95 while the body arrives (by the
// announced size, else the expected one; steps of at least 0.01), then 0.99 once the digest is
// known. Throws MacLocalSTTError (downloadFailed "HTTP <status>" or checksumMismatch),
// HubTransportError, FileSystemError and CancellationError. Main thread.
QCoro::Task<> run(std::shared_ptr<QNetworkAccessManager> network, QUrl url, QString destination,
                  MacModelExpectation expected, Progress onProgress, CancelToken token);

}  // namespace MacModelDownload
