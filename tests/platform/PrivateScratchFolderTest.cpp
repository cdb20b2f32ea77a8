#include "platform/PrivateScratchFolder.h"

#include "SharedFileFixture.h"

using namespace Qt::StringLiterals;

namespace {

class PrivateScratchFolderTest : public SharedFileFixture {};

TEST_F(PrivateScratchFolderTest, itIsTheCorvaneFolderOfTheUsersRuntimeFolderAndNeverAnother)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    ASSERT_FALSE(runtime.isEmpty());
    EXPECT_EQ(PrivateScratchFolder::path(), QDir(QString::fromUtf8(runtime)).filePath(u"corvane"_s));
    qputenv("XDG_RUNTIME_DIR", "");
    EXPECT_EQ(PrivateScratchFolder::path(), std::nullopt);
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(PrivateScratchFolder::path(), std::nullopt);
    qputenv("XDG_RUNTIME_DIR", runtime);
}

TEST_F(PrivateScratchFolderTest, openMakesItPrivateAndRefusesWhatOthersCouldReach)
{
    const SharedFileResult<SharedFolder> made = PrivateScratchFolder::open(path(u"corvane"_s));
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(made.value().status().permissions, 0700u);
    EXPECT_TRUE(PrivateScratchFolder::open(path(u"corvane"_s)).ok()) << "and opens it again";

    makeFolder(u"readable"_s, 0750);
    makeFolder(u"real"_s);
    makeLink(u"link"_s, path(u"real"_s));
    writeFile(u"file"_s, "x");
    const std::pair<QString, SharedFileFailure> cases[] = {
        {u"readable"_s, SharedFileFailure::UnsafePermissions},
        {u"link"_s, SharedFileFailure::SymbolicLink},
        {u"file"_s, SharedFileFailure::WrongType},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name.toStdString());
        const SharedFileResult<SharedFolder> opened = PrivateScratchFolder::open(path(name));
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.failure(), expected);
    }
    EXPECT_EQ(PrivateScratchFolder::open(path(u"missing/corvane"_s)).failure(), SharedFileFailure::Missing);
}

}  // namespace
