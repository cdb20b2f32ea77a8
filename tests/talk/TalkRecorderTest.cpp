#include "talk/TalkRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

void write(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

TEST(TalkRecorderTest, removeLeftoversDeletesOnlyTalkRecordings)
{
    QTemporaryDir folder;
    QTemporaryDir outside;
    const QDir dir(folder.path());
    write(dir.filePath(u"corvane-mac-talk-1.wav"_s));
    write(dir.filePath(u"corvane-mac-talk-"_s));
    ASSERT_TRUE(dir.mkpath(u"corvane-mac-talk-folder/inner"_s));
    write(dir.filePath(u"corvane-mac-talk-folder/inner/clip.wav"_s));
    write(dir.filePath(u"Corvane-mac-talk-2.wav"_s));
    write(dir.filePath(u"other-corvane-mac-talk-3.wav"_s));
    write(dir.filePath(u"corvane-mac-tal.wav"_s));
    const QString target = QDir(outside.path()).filePath(u"kept.wav"_s);
    write(target);
    ASSERT_TRUE(QFile::link(target, dir.filePath(u"corvane-mac-talk-link"_s)));

    TalkRecorder::removeLeftovers(folder.path());

    EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name),
              (QStringList{u"Corvane-mac-talk-2.wav"_s, u"corvane-mac-tal.wav"_s, u"other-corvane-mac-talk-3.wav"_s}));
    EXPECT_TRUE(QFile::exists(target));
}

TEST(TalkRecorderTest, removeLeftoversOfAMissingFolderDoesNothing)
{
    QTemporaryDir folder;
    const QString missing = QDir(folder.path()).filePath(u"missing"_s);
    TalkRecorder::removeLeftovers(missing);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(TalkRecorderTest, theTemporaryFolderIsTheUsersPrivateRuntimeFolder)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    ASSERT_FALSE(runtime.isEmpty());
    EXPECT_EQ(TalkRecorder::temporaryFolder(), QDir(QString::fromUtf8(runtime)).filePath(u"corvane"_s));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(TalkRecorder::temporaryFolder(), std::nullopt);
    qputenv("XDG_RUNTIME_DIR", runtime);
}

}  // namespace
