#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

// The short two-note chime that confirms a voice message was sent, synthesised once in memory.
// The application owns the one instance. Main thread only.
class MacSendEarcon final {
public:
    static constexpr double Volume = 0.28;

    // The chime as WAV bytes: 68 ms at 24000 Hz, 660 Hz then 880 Hz. Made on first use.
    const QByteArray& chimeWAV();

    // The player of the last chime, kept here so it is not released while it plays; the next
    // chime replaces it.
    std::unique_ptr<QObject> player;

private:
    QByteArray m_chimeWAV;
};
