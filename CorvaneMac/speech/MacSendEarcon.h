#pragma once

#include <QByteArray>

#include <memory>

class AudioClipPlayer;

// The short two-note chime that confirms a voice message was sent, synthesised once in memory and
// played on the default output unless the user turned it off. Where no output exists it stays
// silent. Main thread only.
class MacSendEarcon final {
public:
    static constexpr double Volume = 0.28;

    static MacSendEarcon& shared();

    MacSendEarcon();
    ~MacSendEarcon();

    // The chime as WAV bytes: 68 ms at 24000 Hz, 660 Hz then 880 Hz. Made on first use.
    const QByteArray& chimeWAV();

    // Plays the chime when the send-chime setting is on; never fails.
    void play();

    // The player of the last chime, kept so that it plays to the end; the next chime replaces it.
    const AudioClipPlayer* player() const { return m_player.get(); }

private:
    QByteArray m_chimeWAV;
    std::unique_ptr<AudioClipPlayer> m_player;
};
