#include "platform/SharedFile.h"
#include "platform/SharedFolder.h"

#include "SharedFileFixture.h"

#include <fcntl.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr SizeRange bootstrapSize{.minimum = 1, .maximum = 4096};

class SharedFileTest : public SharedFileFixture {
protected:
    SharedFolder openFolder() const
    {
        SharedFileResult<SharedFolder> opened = SharedFolder::open(folder());
        EXPECT_TRUE(opened.ok());
        return std::move(opened).value();
    }
};

TEST_F(SharedFileTest, readsAnOwnedPrivateFile)
{
    writeFile(u"desktop-bootstrap.json"_s, "{\"url\":\"https://hub\"}");
    const SharedFolder shared = openFolder();
    const SharedFileResult<SharedFile> file = SharedFile::open(shared, u"desktop-bootstrap.json"_s, bootstrapSize);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file.value().status().type, FileType::Regular);
    EXPECT_EQ(file.value().status().size, 21);
    EXPECT_EQ(file.value().status().permissions, 0600u);
    EXPECT_EQ(file.value().readAll().value(), "{\"url\":\"https://hub\"}");
}

struct RefusalCase {
    const char* name;
    std::function<void(const SharedFileTest&)> plant;  // leaves something under "entry"
    AccessChecks access;
    SharedFileFailure expected;
};

TEST_F(SharedFileTest, refusesWhatIsNotAnOwnedSafeRegularFile)
{
    const auto file = [](mode_t mode, QByteArray bytes = "x") {
        return [mode, bytes](const SharedFileTest& test) { test.writeFile(u"entry"_s, bytes, mode); };
    };
    const AccessChecks foreignOwner = AccessChecks().withOwner(AccessChecks::currentUser() + 1);
    const AccessChecks exactly0600 = AccessChecks().withExactPermissions(0600);
    const RefusalCase cases[] = {
        {"missing", [](const SharedFileTest&) {}, {}, SharedFileFailure::Missing},
        {"symbolicLinkToAGoodFile",
         [](const SharedFileTest& test) {
             test.writeFile(u"real"_s, "x");
             test.makeLink(u"entry"_s, test.path(u"real"_s));
         },
         {},
         SharedFileFailure::SymbolicLink},
        {"fifo", [](const SharedFileTest& test) { test.makeFifo(u"entry"_s); }, {}, SharedFileFailure::WrongType},
        {"folder", [](const SharedFileTest& test) { test.makeFolder(u"entry"_s); }, {}, SharedFileFailure::WrongType},
        {"socket", [](const SharedFileTest& test) { test.makeSocket(u"entry"_s); }, {}, SharedFileFailure::WrongType},
        {"groupWritable", file(0620), {}, SharedFileFailure::UnsafePermissions},
        {"otherWritable", file(0602), {}, SharedFileFailure::UnsafePermissions},
        {"foreignOwner", file(0600), foreignOwner, SharedFileFailure::WrongOwner},
        {"readableByOthersWhereExactly0600", file(0644), exactly0600, SharedFileFailure::UnsafePermissions},
        {"readOnlyWhereExactly0600", file(0400), exactly0600, SharedFileFailure::UnsafePermissions},
        {"empty", file(0600, {}), {}, SharedFileFailure::TooSmall},
        {"oneByteOverTheLimit", file(0600, QByteArray(4097, 'x')), {}, SharedFileFailure::TooLarge},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(native(path(u"entry"_s)).constData());
        ::rmdir(native(path(u"entry"_s)).constData());
        c.plant(*this);
        const SharedFolder shared = openFolder();
        const SharedFileResult<SharedFile> inFolder = SharedFile::open(shared, u"entry"_s, bootstrapSize, c.access);
        ASSERT_FALSE(inFolder.ok());
        EXPECT_EQ(inFolder.failure(), c.expected);
        const SharedFileResult<SharedFile> byPath = SharedFile::open(path(u"entry"_s), bootstrapSize, c.access);
        ASSERT_FALSE(byPath.ok());
        EXPECT_EQ(byPath.failure(), c.expected);
    }
}

TEST_F(SharedFileTest, acceptsWhatTheChecksAllow)
{
    writeFile(u"heartbeat"_s, "12.5", 0644);
    writeFile(u"foreign"_s, "x", 0666);
    const SharedFolder shared = openFolder();
    EXPECT_TRUE(SharedFile::open(shared, u"heartbeat"_s, bootstrapSize).ok()) << "readable by others is fine";
    const AccessChecks anything = AccessChecks().withOwner(std::nullopt).forbidding(0);
    EXPECT_TRUE(SharedFile::open(shared, u"foreign"_s, bootstrapSize, anything).ok());
}

TEST_F(SharedFileTest, namesOutsideTheFolderAreRefused)
{
    makeFolder(u"inner"_s);
    writeFile(u"inner/entry"_s, "x");
    writeFile(u"entry"_s, "x");
    const SharedFileResult<SharedFolder> inner = SharedFolder::open(path(u"inner"_s));
    ASSERT_TRUE(inner.ok());
    for (const QString& name : {u"../entry"_s, u""_s, u"."_s, u".."_s, u"sub/entry"_s, u"entry\0x"_s}) {
        SCOPED_TRACE(name.toStdString());
        const SharedFileResult<SharedFile> file = SharedFile::open(inner.value(), name, bootstrapSize);
        ASSERT_FALSE(file.ok());
        EXPECT_EQ(file.failure(), SharedFileFailure::InvalidName);
    }
}

TEST_F(SharedFileTest, sizeLimitHoldsAtExactlyTheLimit)
{
    writeFile(u"exact"_s, QByteArray(4096, 'a'));
    const SharedFolder shared = openFolder();
    const SharedFileResult<SharedFile> file = SharedFile::open(shared, u"exact"_s, bootstrapSize);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file.value().readAll().value(), QByteArray(4096, 'a'));
}

TEST_F(SharedFileTest, readingRefusesAFileThatGrewPastTheLimitAfterItWasChecked)
{
    writeFile(u"growing"_s, QByteArray(4000, 'a'));
    const SharedFolder shared = openFolder();
    const SharedFileResult<SharedFile> file = SharedFile::open(shared, u"growing"_s, bootstrapSize);
    ASSERT_TRUE(file.ok());

    QFile writer(path(u"growing"_s));
    ASSERT_TRUE(writer.open(QIODevice::Append));
    writer.write(QByteArray(96, 'b'));
    writer.flush();
    const SharedFileResult<QByteArray> atLimit = file.value().readAll();
    ASSERT_TRUE(atLimit.ok());
    EXPECT_EQ(atLimit.value().size(), 4096);

    writer.write("c");
    writer.flush();
    const SharedFileResult<QByteArray> overLimit = file.value().readAll();
    ASSERT_FALSE(overLimit.ok());
    EXPECT_EQ(overLimit.failure(), SharedFileFailure::TooLarge);
}

TEST_F(SharedFileTest, readingReportsWhatIsThereWhenTheFileShrank)
{
    writeFile(u"shrinking"_s, "0123456789");
    const SharedFolder shared = openFolder();
    const SharedFileResult<SharedFile> file = SharedFile::open(shared, u"shrinking"_s, bootstrapSize);
    ASSERT_TRUE(file.ok());
    ASSERT_EQ(::truncate(native(path(u"shrinking"_s)).constData(), 4), 0);
    EXPECT_EQ(file.value().readAll().value(), "0123");
    EXPECT_EQ(file.value().status().size, 10) << "callers compare to notice the change";
}

TEST_F(SharedFileTest, emptyFileReadsEmptyWhenAllowed)
{
    writeFile(u"marker"_s, {});
    const SharedFileResult<SharedFile> file = SharedFile::open(path(u"marker"_s), {.minimum = 0, .maximum = 0});
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(file.value().readAll().value().isEmpty());
}

TEST_F(SharedFileTest, lookupReportsALinkItselfAndTellsMissingApart)
{
    writeFile(u"real"_s, "12345", 0640);
    makeLink(u"link"_s, path(u"real"_s));

    const SharedFileResult<FileStatus> real = FileStatus::lookup(path(u"real"_s));
    ASSERT_TRUE(real.ok());
    EXPECT_EQ(real.value().type, FileType::Regular);
    EXPECT_EQ(real.value().size, 5);
    EXPECT_EQ(real.value().permissions, 0640u);
    EXPECT_EQ(real.value().owner, AccessChecks::currentUser());

    const SharedFileResult<FileStatus> link = FileStatus::lookup(path(u"link"_s));
    ASSERT_TRUE(link.ok());
    EXPECT_EQ(link.value().type, FileType::SymbolicLink);
    EXPECT_NE(link.value().identity, real.value().identity);

    const SharedFileResult<FileStatus> missing = FileStatus::lookup(path(u"missing"_s));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.failure(), SharedFileFailure::Missing);
    EXPECT_EQ(missing.error().code, ENOENT);
}

}  // namespace
