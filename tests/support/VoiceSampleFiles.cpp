/*
 * Makes sample files by running command-line tools in a temporary folder and reads the result back
 * as bytes. The public methods differ in the source part of the GStreamer pipeline; encoded()
 * appends the shared conversion, AAC and MP4 part.
 */
#include "support/VoiceSampleFiles.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int ToolLimitMs = 30'000;

bool ran(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished() is also false when the program could not start or ran past the limit, so
    // the exit status is looked at only after a real finish.
    if (!process.waitForFinished(ToolLimitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed (scripts/deps installs it): "
                      << process.errorString().toStdString() << " " << process.readAll().toStdString();
        return false;
    }
    return true;
}

}  // namespace

QByteArray VoiceSampleFiles::speech(const QString& text)
{
    const QString wav = m_folder.filePath(u"speech.wav"_s);
    if (!ran(u"espeak-ng"_s, {u"-w"_s, wav, text}))
        return {};
    return encoded(u"speech.m4a"_s, {u"filesrc"_s, u"location="_s + wav, u"!"_s, u"wavparse"_s});
}

// Each buffer holds `rate` samples, which is one second, so the buffer count is the length:
// tone(3) makes 3 buffers of 22050 samples, 66150 per channel.
QByteArray VoiceSampleFiles::tone(int seconds, int rate, int channels)
{
    return encoded(u"tone-%1-%2-%3.m4a"_s.arg(seconds).arg(rate).arg(channels),
                   {u"audiotestsrc"_s, u"wave=sine"_s, u"num-buffers=%1"_s.arg(seconds),
                    u"samplesperbuffer=%1"_s.arg(rate), u"!"_s,
                    u"audio/x-raw,rate=%1,channels=%2"_s.arg(rate).arg(channels)});
}

QByteArray VoiceSampleFiles::silentEmpty()
{
    return encoded(u"empty.m4a"_s, {u"audiotestsrc"_s, u"num-buffers=0"_s, u"!"_s, u"audio/x-raw,rate=22050,channels=1"_s});
}

QByteArray VoiceSampleFiles::encoded(const QString& name, const QStringList& sourcePipeline)
{
    const QString path = m_folder.filePath(name);
    QStringList arguments{u"-q"_s};
    // No shell is involved, so each "!" is an argument of its own and needs no quoting.
    arguments << sourcePipeline
              << QStringList{u"!"_s, u"audioconvert"_s, u"!"_s, u"audioresample"_s, u"!"_s, u"avenc_aac"_s,
                             u"bitrate=16000"_s, u"!"_s, u"mp4mux"_s, u"!"_s, u"filesink"_s, u"location="_s + path};
    if (!ran(u"gst-launch-1.0"_s, arguments))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no sample file at " << path.toStdString();
        return {};
    }
    return file.readAll();
}
