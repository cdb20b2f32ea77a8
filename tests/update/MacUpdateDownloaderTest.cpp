/*
 * Runs the downloader against a local TLS server and checks what lands on disk, what progress is
 * told and which error kind a failure ends with. A test sets replies on `host`, then calls
 * download(), which builds a fresh downloader and runs its task to the end on the event loop;
 * downloaded() then reads the destination back. Replies must be set before download() is called,
 * and nothing may exist at the destination, because the downloader refuses to replace a file.
 */
#include "update/MacUpdateDownloader.h"

#include "update/MacSelfUpdateError.h"

#include "SelfUpdateTestFiles.h"
#include "support/TaskRunner.h"
#include "support/UpdateFeedServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = MacSelfUpdateError::Kind;

const QString ArchivePath = u"/downloads/linux/CorvaneMac-0.1.1.zip"_s;

// The i / 251 term keeps the pattern from repeating every 256 bytes, as i * 7 alone would: byte 0
// is 0, but byte 256 is 1792 + 1, which is 1 as a char. That helps a piece that is dropped,
// doubled or written at the wrong offset show up in the comparison.
QByteArray archiveBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

// The server on 127.0.0.2 is the download host, as the address rules see it.
class MacUpdateDownloaderTest : public ::testing::Test {
protected:
    UpdateFeedServer host{UpdateFeedServer::Transport::tls, UpdateFeedServer::OtherHost};
    QTemporaryDir work;
    // Initialised from `work`, so it has to stay declared after it.
    QString destination = work.filePath(u"update.zip"_s);
    QByteArray archive = archiveBytes(100'000);
    // download() appends here and nothing clears it, so a test that reads it should download once.
    QList<double> reported;

    // The size is read from `archive` at the time of the call, so a test that swaps the archive
    // must do so first. The digest does not match the archive, yet downloads of this package
    // succeed: success here says nothing about the digest.
    UpdatePackage package(const QString& path = ArchivePath) const
    {
        UpdatePackage package;
        package.url = host.url(path);
        package.sha256 = QString(64, u'a');
        package.size = archive.size();
        return package;
    }

    std::optional<Kind> download(const UpdatePackage& offered, CancelToken token = CancelToken())
    {
        MacUpdateDownloader::Settings settings;
        settings.origin = *UpdateOrigin::fromOverride(host.origin());
        settings.tls = UpdateFeedServer::trustingConfiguration();
        MacUpdateDownloader downloader(settings);
        // The task uses the downloader, `offered` and `token` by reference. That holds only
        // because failureOfTask() returns after the task has ended.
        return failureOfTask([&] {
            return downloader.download(offered, destination, [this](double fraction) { reported.append(fraction); }, token);
        });
    }

    // A file that cannot be opened reads as "(none)", which keeps a missing file apart from one
    // that exists and is empty.
    QByteArray downloaded() const
    {
        QFile file(destination);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }

    FeedReply archiveReply() const { return FeedReply{200, archive}; }
};

TEST_F(MacUpdateDownloaderTest, theArchiveStreamsIntoAPrivateFileWithProgressByWholePercent)
{
    // 100,000 bytes in drips of 700 make 143 pieces of about 0.7% each, more pieces than whole
    // percents, so a report for each piece would break the limit below. The first piece stands at
    // 0.007.
    FeedReply reply = archiveReply();
    reply.dripBytes = 700;
    reply.dripEvery = std::chrono::milliseconds(1);
    host.on(ArchivePath, reply);
    EXPECT_EQ(download(package()), std::nullopt);
    EXPECT_EQ(downloaded(), archive);
    // lstat() describes the entry itself, not what a link there points to. The mask drops the file
    // type bits but keeps setuid, setgid and sticky, so those must be clear too.
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(destination).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    ASSERT_FALSE(reported.isEmpty());
    EXPECT_LT(reported.first(), 0.01) << "the first piece is told although below 1%";
    EXPECT_EQ(reported.last(), 1.0);
    EXPECT_LE(reported.size(), 101);
    // Truncated percents must strictly rise. They run from 0 to 100, which is where the limit of
    // 101 reports comes from.
    for (qsizetype i = 1; i < reported.size(); ++i)
        EXPECT_GT(int(reported[i] * 100), int(reported[i - 1] * 100)) << "one report per whole percent";
    ASSERT_EQ(host.requests().size(), 1);
    EXPECT_EQ(host.requests().first().header("User-Agent"), "Corvane");
    EXPECT_EQ(host.requests().first().header("Cookie"), std::nullopt);
}

TEST_F(MacUpdateDownloaderTest, repliesThatAreNotExactlyThePackageFail)
{
    auto with = [&](auto change) {
        FeedReply reply = archiveReply();
        change(reply);
        return reply;
    };
    auto redirect = [&](const QString& to) { return FeedReply::redirect(host.url(to).toString().toUtf8()); };
    // The refused redirects reuse the server's own port, so each address differs from an
    // acceptable one in a single respect: the scheme, the host or the user part.
    const QByteArray port = QByteArray::number(host.port());
    struct Case {
        const char* name;
        QList<std::pair<QString, FeedReply>> replies;
        std::optional<Kind> failure;
        QByteArray written;
    };
    // An empty `written` means that the file exists with nothing in it. Three redirects are
    // followed and a fourth is refused. The size cases miss the package's 100,000 bytes narrowly:
    // 100,001 declared, 100,001 or 99,999 sent without a declared length, and 99,990 declared for
    // a full body.
    const Case cases[] = {
        {"undeclaredLengthEndedByClose", {{ArchivePath, with([](FeedReply& r) { r.undeclared = r.closeAfterBody = true; })}},
         std::nullopt, archive},
        {"threeRedirects",
         {{ArchivePath, redirect(u"/downloads/a"_s)}, {u"/downloads/a"_s, redirect(u"/downloads/b"_s)},
          {u"/downloads/b"_s, redirect(u"/downloads/c"_s)}, {u"/downloads/c"_s, archiveReply()}},
         std::nullopt, archive},
        {"fourRedirects",
         {{ArchivePath, redirect(u"/downloads/a"_s)}, {u"/downloads/a"_s, redirect(u"/downloads/b"_s)},
          {u"/downloads/b"_s, redirect(u"/downloads/c"_s)}, {u"/downloads/c"_s, redirect(u"/downloads/d"_s)},
          {u"/downloads/d"_s, archiveReply()}},
         Kind::redirectRefused, {}},
        {"redirectToHttp", {{ArchivePath, FeedReply::redirect("http://127.0.0.2:" + port + "/downloads/x.zip")}},
         Kind::redirectRefused, {}},
        {"redirectToAnotherHost", {{ArchivePath, FeedReply::redirect("https://127.0.0.1:" + port + "/downloads/x.zip")}},
         Kind::redirectRefused, {}},
        {"redirectWithUser", {{ArchivePath, FeedReply::redirect("https://user@127.0.0.2:" + port + "/downloads/x.zip")}},
         Kind::redirectRefused, {}},
        {"status206", {{ArchivePath, with([](FeedReply& r) { r.status = 206; })}}, Kind::httpStatus, {}},
        {"status304", {{ArchivePath, with([](FeedReply& r) { r.status = 304; r.body.clear(); })}}, Kind::httpStatus, {}},
        {"status503", {{ArchivePath, with([](FeedReply& r) { r.status = 503; })}}, Kind::httpStatus, {}},
        {"basicAuthentication",
         {{ArchivePath, with([](FeedReply& r) {
               r.status = 401;
               r.headers.append(std::pair<QByteArray, QByteArray>("WWW-Authenticate", "Basic realm=\"updates\""));
           })}},
         Kind::httpStatus, {}},
        {"declaredLongerThanThePackage", {{ArchivePath, with([&](FeedReply& r) { r.declaredLength = archive.size() + 1; })}},
         Kind::sizeMismatch, {}},
        {"oneByteLongerUndeclared", {{ArchivePath, with([](FeedReply& r) { r.body += 'x'; r.undeclared = r.closeAfterBody = true; })}},
         Kind::sizeMismatch, {}},
        {"oneByteShortUndeclared", {{ArchivePath, with([](FeedReply& r) { r.body.chop(1); r.undeclared = r.closeAfterBody = true; })}},
         Kind::sizeMismatch, {}},
        {"lyingShortLength", {{ArchivePath, with([&](FeedReply& r) { r.declaredLength = archive.size() - 10; })}},
         Kind::sizeMismatch, {}},
        {"connectionCut", {{ArchivePath, with([](FeedReply& r) { r.cut = true; })}}, Kind::offline, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case leaves its file behind, and an existing destination would end the next
        // download with installFailed before it asked the server.
        QFile::remove(destination);
        for (const auto& [path, reply] : c.replies)
            host.on(path, reply);
        EXPECT_EQ(download(package()), c.failure);
        // How much was written before a size mismatch is left open; only the upper bound below
        // applies. A success compares unequal to sizeMismatch too, so its bytes are checked here.
        if (c.failure != Kind::sizeMismatch)
            EXPECT_EQ(downloaded(), c.written);
        EXPECT_LE(downloaded().size(), archive.size()) << "nothing past the package's size is written";
    }
}

TEST_F(MacUpdateDownloaderTest, aRefusedPackageOrDestinationFetchesNothing)
{
    // The reply is there to be had, so the empty request list at the end shows that none of the
    // three refusals reached the server.
    host.on(ArchivePath, archiveReply());
    EXPECT_EQ(download(package(u"/elsewhere/CorvaneMac-0.1.1.zip"_s)), Kind::redirectRefused);
    EXPECT_FALSE(QFileInfo::exists(destination));

    ASSERT_TRUE(writeTestFile(destination, "already here"));
    EXPECT_EQ(download(package()), Kind::installFailed);
    EXPECT_EQ(downloaded(), "already here");

    const QString target = work.filePath(u"target"_s);
    // The link dangles, since `target` was never made. Opening the destination for creation
    // through the link would bring `target` into being, which is what the check below looks for.
    ASSERT_TRUE(QFile::remove(destination) && QFile::link(target, destination));
    EXPECT_EQ(download(package()), Kind::installFailed);
    EXPECT_FALSE(QFileInfo::exists(target)) << "never created through a link";
    EXPECT_TRUE(host.requests().isEmpty());
}

TEST_F(MacUpdateDownloaderTest, cancellingEndsTheDownload)
{
    // 1,000 drips of 100 bytes, 50 ms apart, take about 50 seconds, so the cancel at 300 ms falls
    // well inside the transfer. The timer fires on the event loop that download() runs, and its
    // copy of the token must share state with the one passed in.
    FeedReply slow = archiveReply();
    slow.dripBytes = 100;
    slow.dripEvery = std::chrono::milliseconds(50);
    host.on(ArchivePath, slow);
    const CancelToken token;
    QTimer::singleShot(300, [token] { token.cancel(); });
    EXPECT_EQ(download(package(), token), Kind::cancelled);
}

TEST_F(MacUpdateDownloaderTest, aWriteErrorIsAFailedInstall)
{
    // Replaced before archiveReply() and package() read it, so that reply and package agree on
    // 400,000 bytes and only the write can fail. With a limit of 65,536 bytes, the fourth piece of
    // 20,000 crosses it.
    archive = archiveBytes(400'000);
    FeedReply reply = archiveReply();
    reply.dripBytes = 20'000;
    reply.dripEvery = std::chrono::milliseconds(5);
    host.on(ArchivePath, reply);
    std::optional<Kind> failure;
    {
        // The limit covers the whole process, so the block ends it before the expectation, which
        // may itself write a report to a file.
        const FileSizeLimit limit(64 * 1024);
        failure = download(package());
    }
    EXPECT_EQ(failure, Kind::installFailed);
}

}  // namespace
