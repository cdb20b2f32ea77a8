#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// MPEG-4 audio (AAC) files made at test time as a hub would serve them as voice samples: speech
// from espeak-ng, or a tone of any length, encoded by GStreamer's command-line tool. A file that
// cannot be made is a test failure and comes back empty.
class VoiceSampleFiles final {
public:
    // A few seconds of the text spoken.
    QByteArray speech(const QString& text);
    // A 440 Hz tone of this many seconds, at 22050 Hz mono unless told, and a low bit rate.
    QByteArray tone(int seconds, int rate = 22050, int channels = 1);
    // A file with no audio frames in it.
    QByteArray silentEmpty();

private:
    QByteArray encoded(const QString& name, const QStringList& sourcePipeline);

    QTemporaryDir m_folder;
};
