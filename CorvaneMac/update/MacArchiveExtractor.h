#pragma once

#include "update/MacUpdateExtracting.h"

#include <QtGlobal>

// Unpacks zip archives off the main thread. Only files and folders under plain relative names land,
// each name once (letter case ignored, as the folder may ignore it), with modes 0755 or 0644 and
// no owners; links, devices, FIFOs, sockets, encrypted entries and archives past the limits are
// refused as unexpectedContents, and nothing is ever written outside the destination.
class MacArchiveExtractor final : public MacUpdateExtracting {
public:
    struct Limits {
        qint64 bytes = 1'000'000'000;
        qint64 entries = 20'000;
    };

    MacArchiveExtractor() = default;
    explicit MacArchiveExtractor(Limits limits) : m_limits(limits) {}

    QCoro::Task<> extract(QString archive, QString destination) override;

private:
    Limits m_limits{};
};
