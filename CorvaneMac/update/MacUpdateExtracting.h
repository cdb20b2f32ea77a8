#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// Unpacks a downloaded update archive into a folder. Throws MacSelfUpdateError: unexpectedContents
// when the archive holds anything but files and folders within its limits, extractionFailed when
// it cannot be read or its files cannot be written.
class MacUpdateExtracting {
public:
    virtual ~MacUpdateExtracting() = default;

    // The destination folder exists; nothing is written outside it.
    virtual QCoro::Task<> extract(QString archive, QString destination) = 0;
};
