/*
 * Feeds the archive extractor archives built in memory and compares what lands on disk with what
 * should have landed. Each table case gets its own temporary tree: the bytes are written as
 * update.zip, unpacked into the folder beside it, and then the whole tree is listed, so an entry
 * that escapes its folder shows up as well as one that is missing. Two further tests cover an
 * archive path that is a symbolic link and a write that fails partway. Results are compared by
 * error kind, which keeps readable archives with forbidden contents apart from those that cannot
 * be read or written out.
 */
#include "update/MacArchiveExtractor.h"

#include "update/MacSelfUpdateError.h"

#include "SelfUpdateTestFiles.h"
#include "support/TestZip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = MacSelfUpdateError::Kind;

// A work folder like the updater's: the archive beside the "extracted" folder it unpacks into.
struct WorkFolder {
    // The paths below are built from one another, so the members must stay in this order. The tree
    // is deleted when root is destroyed.
    QTemporaryDir root;
    QString work = root.filePath(u"work"_s);
    QString archive = work + u"/update.zip"_s;
    QString extracted = work + u"/extracted"_s;

    WorkFolder()
    {
        // This also makes the work folder itself, which has to exist before the archive can be
        // written into it.
        QDir().mkpath(extracted);
    }

    // Returns the kind of failure, or nullopt when the archive unpacked.
    std::optional<Kind> extract(const QByteArray& bytes, MacArchiveExtractor::Limits limits = {})
    {
        QFile file(archive);
        // A fatal ASSERT needs a function returning void, so this records a failure and carries
        // on.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            ADD_FAILURE() << "cannot write the archive";
        // Flushes the buffered bytes to disk before the extractor opens the archive by its path.
        file.close();
        return extractFile(archive, limits);
    }

    std::optional<Kind> extractFile(const QString& path, MacArchiveExtractor::Limits limits = {})
    {
        MacArchiveExtractor extractor(limits);
        return failureOfTask([&] { return extractor.extract(path, extracted); });
    }

    // Every entry under the root, links not followed, relative to it.
    QStringList everything() const
    {
        // Hidden and System are needed for dot names, sockets, FIFOs and broken links to be
        // listed; without them a stray entry of those types would go unnoticed.
        QStringList found;
        QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(QDir(root.path()).relativeFilePath(it.next()));
        // The iterator promises no order, and the tests compare whole lists.
        found.sort();
        return found;
    }
};

// Uses lstat so that a link reports itself and not its target. A path that cannot be read gives 0,
// which is neither a file nor a folder and so fails the checks on the mode.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}

struct Landed {
    QByteArray data;  // empty for a folder
    mode_t mode;
};

TEST(MacArchiveExtractor, unpacksFilesAndFoldersOnlyAndNothingOutsideItsFolder)
{
    QTemporaryDir elsewhere;
    // Serves as the absolute name and as the link target in the table, so an entry that escaped
    // would land in a folder the loop requires to be empty.
    const QByteArray outside = QFile::encodeName(elsewhere.path());
    const QByteArray executable = QByteArray("#!/bin/sh\necho new\n").repeated(100);
    const QByteArray manifest = R"({"identifier":"com.cvqk93.corvane.mac","version":"0.1.0","build":"2"})";
    // One million unpacked bytes and six entries, small enough for the cases to sit right at the
    // edge or just over it.
    const MacArchiveExtractor::Limits limits{1'000'000, 6};
    // Builds a new archive on each call, so a case can add entries without changing another's. The
    // folders come after the files inside them: a folder entry has to be accepted even when
    // unpacking a file has already made that folder.
    auto app = [&] {
        TestZip zip;
        zip.add({"CorvaneMac/bin/CorvaneMac", executable, TestZip::Executable, true});
        zip.file("CorvaneMac/manifest.json", manifest).folder("CorvaneMac").folder("CorvaneMac/bin");
        return zip;
    };
    const QMap<QString, Landed> appLanded{
        {u"CorvaneMac"_s, {{}, S_IFDIR | 0755}},
        {u"CorvaneMac/bin"_s, {{}, S_IFDIR | 0755}},
        {u"CorvaneMac/bin/CorvaneMac"_s, {executable, S_IFREG | 0755}},
        {u"CorvaneMac/manifest.json"_s, {manifest, S_IFREG | 0644}},
    };
    // A zip keeps its central directory at the end, so cutting off the second half removes the
    // index a reader starts from.
    QByteArray truncated = app().bytes();
    truncated.truncate(truncated.size() / 2);

    // A failure of nullopt means the archive must unpack, and landed is then the complete expected
    // tree. For a refused archive landed is not looked at.
    struct Case {
        const char* name;
        QByteArray archive;
        std::optional<Kind> failure;
        QMap<QString, Landed> landed = {};
    };
    // Modes come out as 0755 or 0644 whatever the archive asks for: 0104777 lands as 0755 and
    // 0102666 as 0644, without the setuid, setgid or shared write bits. Folder "a" has no entry of
    // its own there and still gets 0755. The byte limit covers the files together: 600'000 +
    // 400'001 is one byte over, while exactly 1'000'000 passes. The application has four entries,
    // so three more make seven against a limit of six. The long name is 2100 * 2 + 1 = 4201 bytes,
    // past the 4096 of PATH_MAX on Linux.
    const Case cases[] = {
        {"plainTree", app().bytes(), std::nullopt, appLanded},
        {"setuidAndWideModesCut",
         TestZip().file("a/run", "x", 0104777).file("a/notes", "y", 0102666).add({"b/", {}, 042777}).bytes(),
         std::nullopt,
         {{u"a"_s, {{}, S_IFDIR | 0755}},
          {u"a/run"_s, {"x", S_IFREG | 0755}},
          {u"a/notes"_s, {"y", S_IFREG | 0644}},
          {u"b"_s, {{}, S_IFDIR | 0755}}}},
        {"dotDot", TestZip().file("../x", "x").bytes(), Kind::unexpectedContents},
        {"dotDotInside", TestZip().file("a/../../x", "x").bytes(), Kind::unexpectedContents},
        {"dotPiece", TestZip().file("a/./x", "x").bytes(), Kind::unexpectedContents},
        {"emptyPiece", TestZip().file("a//x", "x").bytes(), Kind::unexpectedContents},
        {"absolute", TestZip().file(outside + "/abs", "x").bytes(), Kind::unexpectedContents},
        {"linkThenFileThroughIt", TestZip().link("a", outside).file("a/escaped", "x").bytes(), Kind::unexpectedContents},
        {"linkInside", TestZip().file("a/x", "x").link("a/y", "x").bytes(), Kind::unexpectedContents},
        {"characterDevice", TestZip().file("a/tty", {}, 0020644).bytes(), Kind::unexpectedContents},
        {"blockDevice", TestZip().file("a/disk", {}, 0060644).bytes(), Kind::unexpectedContents},
        // The zip reader reads a FIFO's mode as a plain file's: it lands as an empty file.
        {"fifoAsEmptyFile", TestZip().file("a/pipe", {}, 0010644).bytes(), std::nullopt,
         {{u"a"_s, {{}, S_IFDIR | 0755}}, {u"a/pipe"_s, {{}, S_IFREG | 0644}}}},
        {"socket", TestZip().file("a/socket", {}, 0140644).bytes(), Kind::unexpectedContents},
        {"repeatedName", TestZip().file("a/x", "one").file("a/x", "two").bytes(), Kind::unexpectedContents},
        {"caseOnlyName", TestZip().file("a/CorvaneMac", "one").file("a/corvanemac", "two").bytes(), Kind::unexpectedContents},
        {"folderRepeated", TestZip().folder("a").folder("a").bytes(), Kind::unexpectedContents},
        {"fileUnderAFile", TestZip().file("a", "x").file("a/b", "y").bytes(), Kind::unexpectedContents},
        {"fileOverAFolder", TestZip().file("a/b", "y").file("a", "x").bytes(), Kind::unexpectedContents},
        {"encrypted", TestZip().add({"a/x", "x", TestZip::File, false, true}).bytes(), Kind::unexpectedContents},
        {"pathPastPathMax", TestZip().file(QByteArray("d/").repeated(2100) + "x", "x").bytes(), Kind::unexpectedContents},
        {"zeroBomb", TestZip().add({"a/zeros", QByteArray(8'000'000, '\0'), TestZip::File, true}).bytes(),
         Kind::unexpectedContents},
        {"bytesOverTheLimitAcrossFiles",
         TestZip().file("a/x", QByteArray(600'000, 'x')).file("a/y", QByteArray(400'001, 'y')).bytes(),
         Kind::unexpectedContents},
        {"bytesAtTheLimit", TestZip().add({"a/x", QByteArray(1'000'000, 'x'), TestZip::File, true}).bytes(), std::nullopt,
         {{u"a"_s, {{}, S_IFDIR | 0755}}, {u"a/x"_s, {QByteArray(1'000'000, 'x'), S_IFREG | 0644}}}},
        {"entriesOverTheLimit", app().file("CorvaneMac/a", "a").file("CorvaneMac/b", "b").file("CorvaneMac/c", "c").bytes(),
         Kind::unexpectedContents},
        {"badChecksum", TestZip().add({"a/x", "data", TestZip::File, false, false, true}).bytes(), Kind::extractionFailed},
        {"truncated", truncated, Kind::extractionFailed},
        {"notAZip", QByteArray("this is not an archive\n").repeated(20), Kind::extractionFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFolder folder;
        EXPECT_EQ(folder.extract(c.archive, limits), c.failure);
        // The pattern drops names below the extracted folder but keeps the folder itself, which
        // has no trailing slash. What remains must be the three entries the set-up made, after a
        // refusal too.
        QStringList outsideExtracted = folder.everything().filter(QRegularExpression(u"^(?!work/extracted/)"_s));
        EXPECT_EQ(outsideExtracted, (QStringList{u"work"_s, u"work/extracted"_s, u"work/update.zip"_s}));
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        // Runs before the early continue, so whatever a refused archive left behind may not
        // include a link or a device either.
        for (const QString& entry : folder.everything()) {
            const mode_t mode = modeOf(folder.root.filePath(entry));
            EXPECT_TRUE(S_ISREG(mode) || S_ISDIR(mode)) << entry.toStdString();
        }
        if (c.failure)
            continue;
        // The keys of a QMap come sorted, and a common prefix keeps that order, so the list lines
        // up with the sorted listing.
        QStringList expected = c.landed.keys();
        for (QString& name : expected)
            name.prepend(u"work/extracted/"_s);
        EXPECT_EQ(folder.everything().filter(u"work/extracted/"_s), expected);
        for (auto it = c.landed.cbegin(); it != c.landed.cend(); ++it) {
            const QString path = folder.extracted + u'/' + it.key();
            // Compares the file type and the permission bits together, so a leftover setuid bit
            // fails here.
            EXPECT_EQ(modeOf(path), it->mode) << it.key().toStdString();
            QFile file(path);
            // Folders have no data and cannot be opened for reading as files.
            if (!it->data.isEmpty()) {
                ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << it.key().toStdString();
                EXPECT_EQ(file.readAll(), it->data) << it.key().toStdString();
            }
        }
    }
}

TEST(MacArchiveExtractor, anArchiveBehindALinkIsNotRead)
{
    WorkFolder folder;
    ASSERT_TRUE(TestZip().file("a/x", "x").write(folder.root.filePath(u"real.zip"_s)));
    // The link leads to a valid archive, so the refusal can only come from the path being a link.
    ASSERT_TRUE(QFile::link(folder.root.filePath(u"real.zip"_s), folder.archive));
    EXPECT_EQ(folder.extractFile(folder.archive), Kind::extractionFailed);
    EXPECT_TRUE(QDir(folder.extracted).isEmpty());
}

TEST(MacArchiveExtractor, aWriteErrorIsAFailedExtraction)
{
    WorkFolder folder;
    ASSERT_TRUE(TestZip().file("a/x", QByteArray(200'000, 'x')).write(folder.archive));
    std::optional<Kind> failure;
    {
        // Starts after the archive is written, because the limit of 65'536 bytes is meant to stop
        // the 200'000 bytes being unpacked. The inner block ends it before the result is reported.
        const FileSizeLimit limit(64 * 1024);
        failure = folder.extractFile(folder.archive);
    }
    EXPECT_EQ(failure, Kind::extractionFailed);
}

}  // namespace
