/*
 * Checks TalkRecorder against real files and, where sound is needed, a private sound server. The
 * first tests use no audio setup: they fill temporary folders and check what the clean-up deletes,
 * which folders the recorder refuses and what an idle recorder answers. The audio tests first ask
 * handedToOwnProcess() and return if it says true; then they start the server or point audio
 * nowhere, and only after that touch the recorder. Folder listings show which files came and went.
 */
#include "talk/TalkRecorder.h"

#include "platform/WavFileRecorder.h"
#include "support/OwnProcess.h"
#include "support/PrivateSoundServer.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Creates a one-byte file. A failed ASSERT here leaves only this helper; the calling test is
// marked as failed but runs on.
void write(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Lists hidden and system entries too, so that links with a missing target and dot files cannot go
// unnoticed. The order is by name and case-sensitive, which puts "Corvane" before "corvane"; the
// expected lists rely on it.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name);
}

// Uses lstat so that a link would be reported itself, not its target. The mask drops the file type
// and keeps the mode bits, so a private folder gives 0700. If lstat fails, the zeroed struct
// yields 0 next to the recorded failure.
mode_t permissions(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
    return status.st_mode & 07777;
}

// Pactl on the private sound server (PULSE_SERVER); its output, or nothing when it fails.
std::optional<QByteArray> pactl(const QStringList& arguments)
{
    QProcess process;
    process.start(u"pactl"_s, arguments);
    // Covers a program that cannot be started or does not finish in time, one that crashed and one
    // that returned an error code.
    if (!process.waitForFinished() || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// A private sound server with a microphone that hears its sink. Qt lists no monitor source as an
// input, so a server that has only its sink's monitor gets a remapped one.
bool startSoundServerWithMicrophone(PrivateSoundServer& server)
{
    if (!server.isRunning())
        return false;
    const std::optional<QByteArray> sources = pactl({u"list"_s, u"short"_s, u"sources"_s});
    if (!sources)
        return false;
    // The short list has one source per line. Blank pieces, such as the one after the last
    // newline, are skipped; otherwise they would pass for a source that is no monitor.
    for (const QByteArray& line : sources->split('\n')) {
        if (!line.trimmed().isEmpty() && !line.contains(".monitor"))
            return true;
    }
    // The new source takes its sound from the test sink's monitor but has a name without
    // ".monitor". Only the success of the command matters here, not its output.
    return pactl({u"load-module"_s, u"module-remap-source"_s, u"master=corvane_test_sink.monitor"_s,
                  u"source_name=corvane_talk_test_mic"_s, u"channels=1"_s, u"channel_map=mono"_s})
        .has_value();
}

// A private folder for one recorder, as the application's scratch folder would be.
struct RecorderFolder {
    // Declared before `path`, which is built from it. The subfolder is not created here, so tests
    // can see whether and how the recorder creates it.
    QTemporaryDir base;
    QString path = QDir(base.path()).filePath(u"corvane"_s);
};

TEST(TalkRecorderTest, removeLeftoversDeletesOnlyThisUsersTalkRecordingsAndNeverFollowsALink)
{
    QTemporaryDir folder;
    QTemporaryDir outside;
    const QDir dir(folder.path());
    // The bare prefix is enough for a match, and a matching folder goes with its contents. The
    // three names after it must stay: one differs in case, one has the prefix further in, and one
    // lacks the "k-".
    write(dir.filePath(u"corvane-mac-talk-1.wav"_s));
    write(dir.filePath(u"corvane-mac-talk-"_s));
    ASSERT_TRUE(dir.mkpath(u"corvane-mac-talk-folder/inner"_s));
    write(dir.filePath(u"corvane-mac-talk-folder/inner/clip.wav"_s));
    write(dir.filePath(u"Corvane-mac-talk-2.wav"_s));
    write(dir.filePath(u"other-corvane-mac-talk-3.wav"_s));
    write(dir.filePath(u"corvane-mac-tal.wav"_s));
    const QString target = QDir(outside.path()).filePath(u"kept.wav"_s);
    write(target);
    // Both links match by name and must go, while the file and the folder they point to stay as
    // they were.
    ASSERT_TRUE(QFile::link(target, dir.filePath(u"corvane-mac-talk-link"_s)));
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath(u"corvane-mac-talk-folder-link"_s)));
    // Only the superuser can give a file away; elsewhere this row is left out.
    write(dir.filePath(u"corvane-mac-talk-foreign.wav"_s));
    // The result tells whether the file really changed owner. If not, it is still this user's and
    // is deleted with the rest.
    const bool foreign =
        ::chown(QFile::encodeName(dir.filePath(u"corvane-mac-talk-foreign.wav"_s)).constData(), 65534, 65534) == 0;

    TalkRecorder::removeLeftovers(folder.path());

    QStringList kept{u"Corvane-mac-talk-2.wav"_s, u"corvane-mac-tal.wav"_s, u"other-corvane-mac-talk-3.wav"_s};
    // Index 2 keeps the list sorted: "corvane-mac-tal." comes before "corvane-mac-talk" because
    // the dot sorts before "k".
    if (foreign)
        kept.insert(2, u"corvane-mac-talk-foreign.wav"_s);
    EXPECT_EQ(entries(folder.path()), kept);
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(entries(outside.path()), QStringList{u"kept.wav"_s});
}

TEST(TalkRecorderTest, removeLeftoversTouchesNoFolderThatIsNotPrivate)
{
    QTemporaryDir base;
    const QString open = QDir(base.path()).filePath(u"open"_s);
    ASSERT_TRUE(QDir().mkpath(open));
    // Set explicitly because the mode mkpath leaves depends on the umask; 0755 lets other users
    // read the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    write(QDir(open).filePath(u"corvane-mac-talk-1.wav"_s));
    const QString link = QDir(base.path()).filePath(u"link"_s);
    QTemporaryDir elsewhere;
    write(QDir(elsewhere.path()).filePath(u"corvane-mac-talk-2.wav"_s));
    // The target is a private temporary folder, so only the link in the path can be the reason to
    // leave it alone.
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));
    const QString missing = QDir(base.path()).filePath(u"missing"_s);

    TalkRecorder::removeLeftovers(open);
    TalkRecorder::removeLeftovers(link);
    TalkRecorder::removeLeftovers(missing);

    EXPECT_EQ(entries(open), QStringList{u"corvane-mac-talk-1.wav"_s});
    EXPECT_EQ(entries(elsewhere.path()), QStringList{u"corvane-mac-talk-2.wav"_s});
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(TalkRecorderTest, withoutAPrivateFolderNothingStartsAndNothingIsWritten)
{
    QTemporaryDir base;
    const QString file = QDir(base.path()).filePath(u"file"_s);
    write(file);
    QTemporaryDir elsewhere;
    const QString link = QDir(base.path()).filePath(u"link"_s);
    ASSERT_TRUE(QFile::link(elsewhere.path(), link));

    struct Case {
        const char* name;
        std::optional<QString> folder;
    };
    const Case cases[] = {
        {"noRuntimeFolder", std::nullopt},
        {"aFileInItsPlace", file},
        {"aLinkInItsPlace", link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TalkRecorder recorder(c.folder);
        EXPECT_THROW(runTask(recorder.start(CancelToken())), TalkRecorderError);
        EXPECT_EQ(recorder.elapsed(), 0);
        EXPECT_EQ(recorder.stop(), std::nullopt);
    }
    EXPECT_EQ(entries(base.path()), (QStringList{u"file"_s, u"link"_s}));
    // An empty target shows that the recorder did not write through the link.
    EXPECT_TRUE(entries(elsewhere.path()).isEmpty());
    EXPECT_EQ(TalkRecorderError().localizedDescription(), u"The recorder did not start."_s);
}

TEST(TalkRecorderTest, itIsAQuietRecorderWithoutPreview)
{
    RecorderFolder folder;
    TalkRecorder recorder(folder.path);
    EXPECT_EQ(recorder.stop(), std::nullopt) << "nothing recorded";
    EXPECT_FALSE(QFileInfo::exists(folder.path)) << "and no file touched";
    EXPECT_TRUE(recorder.samples().isEmpty());
    EXPECT_EQ(recorder.partialTranscript(), QString());
    // Without a transcript of its own, the recorder hands back the text it was given and marks it
    // as not final.
    const MacTalkRecording::FinalTranscript final = runTask(recorder.finalTranscript(u"heard so far"_s, 0.8));
    EXPECT_EQ(final.text, u"heard so far"_s);
    EXPECT_FALSE(final.reachedFinal);
}

// The tests below record the input of a private sound server: its sink's monitor.

TEST(TalkRecorderTest, theMicrophoneIsThereWhenTheDesktopHasAnInput)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer server;
    ASSERT_TRUE(startSoundServerWithMicrophone(server));
    ASSERT_TRUE(WavFileRecorder::inputAvailable());
    EXPECT_EQ(TalkRecorder::microphonePermission(), TalkRecorder::Mic::granted);
    EXPECT_TRUE(runTask(TalkRecorder::requestPermission()));
}

TEST(TalkRecorderTest, withoutAnInputTheMicrophoneIsDeniedAndNothingStarts)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer::pointAudioNowhere();
    EXPECT_EQ(TalkRecorder::microphonePermission(), TalkRecorder::Mic::denied);
    EXPECT_FALSE(runTask(TalkRecorder::requestPermission()));
    RecorderFolder folder;
    TalkRecorder recorder(folder.path);
    EXPECT_THROW(runTask(recorder.start(CancelToken())), TalkRecorderError);
    // A folder that does not exist also lists as empty, so this holds whether or not the recorder
    // created it.
    EXPECT_TRUE(entries(folder.path).isEmpty()) << "the refused recording's file is gone";
}

TEST(TalkRecorderTest, recordsAWavFileOfItsOwnAndHandsBackItsBytes)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer server;
    ASSERT_TRUE(startSoundServerWithMicrophone(server));
    RecorderFolder folder;
    TalkRecorder recorder(folder.path);
    ASSERT_NO_THROW(runTask(recorder.start(CancelToken())));
    EXPECT_EQ(permissions(folder.path), 0700u) << "made private";
    const QStringList files = entries(folder.path);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(u"corvane-mac-talk-"_s));
    EXPECT_TRUE(files[0].endsWith(u".wav"_s));
    EXPECT_EQ(permissions(QDir(folder.path).filePath(files[0])), 0600u);

    const QString file = QDir(folder.path).filePath(files[0]);
    // The sound server's first samples take a while to come through Qt.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(file).size() > WavFileRecorder::HeaderSize; }));
    const std::optional<QByteArray> clip = recorder.stop();
    EXPECT_EQ(recorder.elapsed(), 0);
    EXPECT_TRUE(entries(folder.path).isEmpty()) << "the file goes once read";
    ASSERT_TRUE(clip.has_value());
    ASSERT_GT(clip->size(), WavFileRecorder::HeaderSize);
    EXPECT_TRUE(clip->startsWith("RIFF"));
    EXPECT_EQ(clip->mid(8, 8), QByteArray("WAVEfmt "));
    // The RIFF size leaves out the first 8 bytes, the tag and the size itself: a clip of 1000
    // bytes must say 992. A header not updated at the stop would fail here.
    EXPECT_EQ(qFromLittleEndian<quint32>(clip->constData() + 4), quint32(clip->size() - 8));
    EXPECT_EQ(qFromLittleEndian<quint16>(clip->constData() + 22), 1) << "mono";
    EXPECT_EQ(qFromLittleEndian<quint32>(clip->constData() + 24), 16000u);
    EXPECT_EQ(qFromLittleEndian<quint16>(clip->constData() + 34), 16) << "bits per sample";
    // The data size counts the samples alone, without the header.
    EXPECT_EQ(qFromLittleEndian<quint32>(clip->constData() + 40), quint32(clip->size() - WavFileRecorder::HeaderSize));
}

TEST(TalkRecorderTest, cancelAndANewStartDeleteTheRecording)
{
    if (handedToOwnProcess())
        return;
    PrivateSoundServer server;
    ASSERT_TRUE(startSoundServerWithMicrophone(server));
    RecorderFolder folder;
    TalkRecorder recorder(folder.path);
    ASSERT_NO_THROW(runTask(recorder.start(CancelToken())));
    const QStringList first = entries(folder.path);
    ASSERT_NO_THROW(runTask(recorder.start(CancelToken())));
    const QStringList second = entries(folder.path);
    ASSERT_EQ(second.size(), 1) << "a start cancels the recording before";
    // A different name shows that the second start made a new file instead of reusing the first.
    EXPECT_NE(second, first);
    recorder.cancel();
    EXPECT_TRUE(entries(folder.path).isEmpty());
    EXPECT_EQ(recorder.elapsed(), 0);
    EXPECT_EQ(recorder.stop(), std::nullopt);
}

}  // namespace
