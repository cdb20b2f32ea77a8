#pragma once

#include <QByteArray>

#include <memory>

class AudioClipPlayer;
class MacVoiceInputPrefs;

// The short two-note chime that confirms a voice message was sent, synthesised once in memory and
// played on the default output unless the user turned it off; where no output exists it stays
// silent. The application owns the one instance. Main thread only; the preferences must outlive
// the chime.
class MacSendEarcon final {
public:
    static constexpr double Volume = 0.28;

    explicit MacSendEarcon(const MacVoiceInputPrefs& prefs);
    ~MacSendEarcon();

    // The chime as WAV bytes: 68 ms at 24000 Hz, 660 Hz then 880 Hz. Made on first use.
    const QByteArray& chimeWAV();

    // Plays the chime when the send-chime setting is on; never fails.
    void play();

    // The player of the last chime, kept so that it plays to the end; the next chime replaces it.
    const AudioClipPlayer* player() const { return m_player.get(); }

private:
    const MacVoiceInputPrefs& m_prefs;
    QByteArray m_chimeWAV;
    std::unique_ptr<AudioClipPlayer> m_player;
};
