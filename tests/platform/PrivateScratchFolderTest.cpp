#include "platform/PrivateScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// Points $XDG_RUNTIME_DIR at a folder of its own for one test.
class PrivateScratchFolderTest : public ::testing::Test {
protected:
    PrivateScratchFolderTest() : m_saved(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    ~PrivateScratchFolderTest() override { qputenv("XDG_RUNTIME_DIR", m_saved); }

    QTemporaryDir runtime;
    const QString scratch = runtime.filePath(u"corvane"_s);

private:
    QByteArray m_saved;
};

}  // namespace

TEST_F(PrivateScratchFolderTest, madeForThisUserAloneAndItsFilesToo)
{
    EXPECT_EQ(PrivateScratchFolder::path(), scratch);
    const SharedFileResult<SharedFolder> folder = PrivateScratchFolder::open();
    ASSERT_TRUE(folder);
    EXPECT_EQ(modeOf(scratch), 0700u);
    ASSERT_TRUE(folder.value().writeAtomically(u"clip.wav"_s, "RIFF"));
    EXPECT_EQ(modeOf(scratch + u"/clip.wav"_s), 0600u);
}

TEST_F(PrivateScratchFolderTest, aFolderOthersMayEnterIsClosedToThem)
{
    ASSERT_TRUE(QDir().mkpath(scratch));
    ::chmod(QFile::encodeName(scratch).constData(), 0755);
    EXPECT_TRUE(PrivateScratchFolder::open());
    EXPECT_EQ(modeOf(scratch), 0700u);
}

TEST_F(PrivateScratchFolderTest, aLinkInItsPlaceIsRefused)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), scratch));
    const SharedFileResult<SharedFolder> folder = PrivateScratchFolder::open();
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.failure(), SharedFileFailure::SymbolicLink);
}

TEST_F(PrivateScratchFolderTest, thereIsNoneWithoutARuntimeFolder)
{
    qputenv("XDG_RUNTIME_DIR", "");
    EXPECT_EQ(PrivateScratchFolder::path(), std::nullopt);
    const SharedFileResult<SharedFolder> folder = PrivateScratchFolder::open();
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.failure(), SharedFileFailure::Missing);
}

TEST_F(PrivateScratchFolderTest, anotherFolderOfItsKindIsOpenedByTheSameRules)
{
    const QString own = runtime.filePath(u"own"_s);
    ASSERT_TRUE(PrivateScratchFolder::open(own));
    EXPECT_EQ(modeOf(own), 0700u);
    QFile file(runtime.filePath(u"file"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::pair<QString, SharedFileFailure> cases[] = {
        {runtime.filePath(u"file"_s), SharedFileFailure::WrongType},
        {runtime.filePath(u"missing/corvane"_s), SharedFileFailure::Missing},
        {QString(), SharedFileFailure::InvalidName},
    };
    for (const auto& [folder, expected] : cases) {
        SCOPED_TRACE(folder.toStdString());
        const SharedFileResult<SharedFolder> opened = PrivateScratchFolder::open(folder);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.failure(), expected);
    }
}
