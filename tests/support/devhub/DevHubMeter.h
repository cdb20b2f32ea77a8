#pragma once

#include "support/SpeakerMeterBlock.h"

#include <QString>

// The speaker agent's playback meter file "mac-playback-v2" in its root, mode 0600, rewritten in
// place under the sequence lock a reader checks: the sequence turns odd at the start, the new
// even value is written at the end and then at the start, so a reader that overlaps a write sees
// two different or odd sequences and reads again.
class DevHubMeter final {
public:
    explicit DevHubMeter(const QString& root);
    ~DevHubMeter();

    DevHubMeter(const DevHubMeter&) = delete;
    DevHubMeter& operator=(const DevHubMeter&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Writes the block with the next sequence (its own sequence fields are ignored).
    bool write(SpeakerMeterBlock block);

private:
    int m_fd = -1;
    quint32 m_sequence = 0;
};
