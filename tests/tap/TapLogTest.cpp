/*
 * Checks the log's file handling directly, with no loop or engine: when a full log is set aside as
 * .old, which files a write refuses to touch, and how exists treats a link. Each test works in a
 * temporary folder of its own and sets up the files before calling in, so the outcome can be read
 * from the folder afterwards.
 */
#include "TapLog.h"
#include "TapTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <unistd.h>

namespace {

TEST(TapLog, rotatesOnlyALogLargerThan512000Bytes)
{
    struct Case {
        const char* name;
        std::size_t size;
        bool rotated;
    };
    for (const Case& c : {Case{"exactly512000", 512'000, false}, Case{"oneByteMore", 512'001, true}}) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string path = dir.file("corvane-tap.log");
        // An older backup is already there, so the rotated case also shows that it is replaced and
        // the other case that it is left alone.
        writeFile(dir.file("corvane-tap.log.old"), "older");
        writeFile(path, std::string(c.size, 'x'), 0600);
        log(path, "next");
        const std::string now = readFile(path);
        if (c.rotated) {
            EXPECT_EQ(readFile(dir.file("corvane-tap.log.old")).size(), c.size);
            EXPECT_TRUE(std::regex_match(now, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d next\n"))) << now;
        } else {
            EXPECT_EQ(readFile(dir.file("corvane-tap.log.old")), "older");
            // The entry adds 25 bytes: a 19-character time stamp, a space, the four letters of
            // "next" and the newline.
            EXPECT_EQ(now.size(), c.size + 25);
        }
    }
}

TEST(TapLog, writesNeitherThroughALinkNorIntoAFileWithTwoLinks)
{
    const TempDir dir;
    const std::string path = dir.file("corvane-tap.log");
    writeFile(dir.file("target"), "", 0600);
    makeLink(dir.file("target"), path);
    log(path, "through a link");
    EXPECT_EQ(readFile(dir.file("target")), "");

    ::unlink(path.c_str());
    // This time the path is a second hard link to the target: a regular file, so a test for
    // symbolic links alone would let the write through.
    ASSERT_EQ(::link(dir.file("target").c_str(), path.c_str()), 0);
    log(path, "into two names");
    EXPECT_EQ(readFile(dir.file("target")), "");
    EXPECT_FALSE(appendToFile(path, "x"));

    ::unlink(path.c_str());
    EXPECT_TRUE(appendToFile(path, "one line\n"));
    EXPECT_EQ(readFile(path), "one line\n");
}

TEST(TapLog, existsSeesADanglingLink)
{
    const TempDir dir;
    EXPECT_FALSE(exists(dir.file("tap-stop")));
    makeLink(dir.file("nowhere"), dir.file("tap-stop"));
    EXPECT_TRUE(exists(dir.file("tap-stop")));
}

}  // namespace
