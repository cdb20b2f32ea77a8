/*
 * Writes meter blocks and marker files into a temporary folder and checks what MacMeterReader
 * makes of them. A look collects what is on disk, and at() judges it against a given time, so the
 * tests need no real clock. The "off" and "speaking" markers are weighed together with the block,
 * and an unfit current block gives way to the older version. The last tests cover a block that is
 * rewritten during the read: its sequence number must be even and the same before and after.
 */
#include "speaker/MacMeterReader.h"

#include "support/SpeakerMeterBlock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A fixed clock, in seconds, which lets the cases sit close to the age limits without depending on
// how fast the test runs.
constexpr double Now = 1000;

// A meter block as the speaker agent writes it, fresh at Now.
struct Block : SpeakerMeterBlock {
    // Both ages are inside their limits, 0.1 s of 0.45 and 0.05 s of 0.28, so a case that changes
    // one field has one reason to be refused.
    Block()
    {
        heartbeat = Now - 0.1;
        lastAudio = Now - 0.05;
    }
};

struct MeterFolder {
    QTemporaryDir folder;

    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    // The default gives access to the owner alone, because a current block that others can read is
    // not accepted. The assertions leave only this function, not the test that called it.
    void write(const char* name, const QByteArray& bytes,
               QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        ASSERT_TRUE(file.setPermissions(permissions));
    }

    void writeBlock(const Block& block)
    {
        // The version picks the file name, so a current and an older block can lie side by side.
        write(SpeakerMeterBlock::fileName(block.version), block.bytes());
    }
    // The marker counts by being there as a regular file; it has no content.
    void speak() { write("speaking", {}); }

    // A new reader each time, so no result can come from an earlier look.
    MacMeterReading read() const { return MacMeterReader(folder.path()).look().at(Now); }
    std::optional<MacMeterReading> readCached() const
    {
        // An empty result means that the cached look could not answer, which differs from a
        // reading of unavailable.
        const std::optional<MacMeterReader::Look> look = MacMeterReader(folder.path()).lookCached();
        return look ? std::optional(look->at(Now)) : std::nullopt;
    }
};

// The default voice is the one that an unchanged Block carries. The bands used with it, 0.25 to 1,
// are exact in float and double, so whole readings can be compared for equality.
MacMeterFrame frame(std::array<double, 4> bands, std::optional<MacMeterMetadata> metadata, QString voice = u"Mirel"_s)
{
    return {std::move(voice), bands, std::move(metadata)};
}

MacMeterMetadata titled(const QString& title)
{
    MacMeterMetadata metadata;
    metadata.title = title;
    return metadata;
}

}  // namespace

TEST(MacMeterReader, judgesTheCurrentBlock)
{
    // Changes a new block for each case, so no change carries over to the next.
    const auto with = [](std::function<void(Block&)> change) {
        Block block;
        change(block);
        return block;
    };
    const MacMeterReading fresh = MacMeterReading::active(frame({0.25, 0.5, 0.75, 1}, titled(u"Fix tests"_s)));
    struct Case {
        const char* name;
        Block block;
        MacMeterReading expected;
    };
    // The state is judged before the age: ended holds with a heartbeat 9000 s old. A heartbeat of
    // exactly 0.45 s is already too old, and one from the future is refused too. Old audio is
    // different: past 0.28 s the reading stays active with its voice and title, and only the bands
    // drop to zero. Bands just outside 0 to 1 refuse the block instead of being clamped. NaN
    // compares false with everything, so a check for "too large" or "too small" alone would let it
    // through.
    const Case cases[] = {
        {"fresh", Block(), fresh},
        {"sequenceZero", with([](Block& b) { b.sequence = 0; }), MacMeterReading::unavailable()},
        {"sequenceOdd", with([](Block& b) { b.sequence = 3; }), MacMeterReading::unavailable()},
        {"copyDiffers", with([](Block& b) { b.copy = 4; }), MacMeterReading::unavailable()},
        {"wrongMagic", with([](Block& b) { b.magic = "CVM1"; }), MacMeterReading::unavailable()},
        {"endedEvenWhenStale", with([](Block& b) { b.state = 0; b.heartbeat = Now - 9000; }),
         MacMeterReading::ended()},
        {"unknownState", with([](Block& b) { b.state = 2; }), MacMeterReading::unavailable()},
        {"heartbeatAtLimit", with([](Block& b) { b.heartbeat = Now - 0.45; }), MacMeterReading::unavailable()},
        {"heartbeatJustFresh", with([](Block& b) { b.heartbeat = Now - 0.449; }), fresh},
        {"heartbeatFromTheFuture", with([](Block& b) { b.heartbeat = Now + 0.01; }), MacMeterReading::unavailable()},
        {"audioFromTheFuture", with([](Block& b) { b.lastAudio = Now + 0.01; }), MacMeterReading::unavailable()},
        {"audioNaN", with([](Block& b) { b.lastAudio = std::numeric_limits<double>::quiet_NaN(); }),
         MacMeterReading::unavailable()},
        {"silentPastLimit", with([](Block& b) { b.lastAudio = Now - 0.2801; }),
         MacMeterReading::active(frame({0, 0, 0, 0}, titled(u"Fix tests"_s)))},
        {"justAudible", with([](Block& b) { b.lastAudio = Now - 0.279; }), fresh},
        {"bandAboveOne", with([](Block& b) { b.bands[3] = 1.0000002f; }), MacMeterReading::unavailable()},
        {"bandBelowZero", with([](Block& b) { b.bands[0] = -0.0000001f; }), MacMeterReading::unavailable()},
        {"bandNaN", with([](Block& b) { b.bands[1] = std::numeric_limits<float>::quiet_NaN(); }),
         MacMeterReading::unavailable()},
        {"fullVoiceField", with([](Block& b) { b.voice = QByteArray(48, 'v'); }),
         MacMeterReading::active(frame({0.25, 0.5, 0.75, 1}, titled(u"Fix tests"_s), QString(48, u'v')))},
        {"blankVoice", with([](Block& b) { b.voice = "   "; }),
         MacMeterReading::active(frame({0.25, 0.5, 0.75, 1}, titled(u"Fix tests"_s), QString()))},
        {"noMetadata", with([](Block& b) { b.title.clear(); }),
         MacMeterReading::active(frame({0.25, 0.5, 0.75, 1}, std::nullopt))},
        {"openingOnly", with([](Block& b) { b.title.clear(); b.flags = 3; }),
         MacMeterReading::active(frame({0.25, 0.5, 0.75, 1}, MacMeterMetadata{{}, {}, {}, {}, true}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterFolder folder;
        folder.writeBlock(c.block);
        folder.speak();
        EXPECT_EQ(folder.read(), c.expected);
    }
}

TEST(MacMeterReader, metadataTextsAreCleanedAndTrimmed)
{
    MeterFolder folder;
    Block block;
    // The control character inside the name is dropped without leaving a gap, and the blank and
    // tab around it are trimmed.
    block.voice = " Mi\x07rel\t";
    // The line break becomes a space, so the two words stay apart. The byte 0xff is not valid
    // UTF-8 and turns into the replacement character.
    block.title = "  Fix\nbug \xff";
    block.agent = "codex";
    block.origin = "mac";
    block.thread = "t-1";
    folder.writeBlock(block);
    folder.speak();
    const MacMeterReading reading = folder.read();
    // The frame has meaning only for an active reading, so the test stops here for another kind.
    ASSERT_EQ(reading.kind, MacMeterReading::Kind::active);
    EXPECT_EQ(reading.frame.voice, u"Mirel"_s);
    const MacMeterMetadata metadata = reading.frame.metadata.value();
    EXPECT_EQ(metadata.title, u"Fix bug \uFFFD"_s);
    EXPECT_EQ(metadata.agent, u"codex"_s);
    EXPECT_EQ(metadata.origin, u"mac"_s);
    EXPECT_EQ(metadata.thread, u"t-1"_s);
}

TEST(MacMeterReader, anUnfitCurrentBlockFallsBackToTheOlderOne)
{
    struct Case {
        const char* name;
        std::function<void(MeterFolder&)> currentBlock;
    };
    // The sizes are one byte off either way from the 512 that a current block must have.
    const Case cases[] = {
        {"missing", [](MeterFolder&) {}},
        {"short", [](MeterFolder& f) { Block b; b.size = 511; f.writeBlock(b); }},
        {"long", [](MeterFolder& f) { Block b; b.size = 513; f.writeBlock(b); }},
        {"readableByOthers", [](MeterFolder& f) {
             // The bytes are a good block; the permissions alone make it unfit.
             f.write("mac-playback-v2", Block().bytes(),
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
         }},
        {"folder", [](MeterFolder& f) { QDir(f.folder.path()).mkdir(u"mac-playback-v2"_s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterFolder folder;
        c.currentBlock(folder);
        folder.speak();
        // Speaking without a fit block of either version reads as legacy.
        EXPECT_EQ(folder.read(), MacMeterReading::legacy());
        Block older;
        older.version = 1;
        older.voice = "Ava";
        folder.writeBlock(older);
        // The unfit current block is still in place and must not hide the older one. The older
        // version gives no metadata, even though the block has a title by default.
        EXPECT_EQ(folder.read(), MacMeterReading::active(frame({0.25, 0.5, 0.75, 1}, std::nullopt, u"Ava"_s)));
    }
}

TEST(MacMeterReader, markersSwitchTheMeterOffOrEndIt)
{
    struct Case {
        const char* name;
        std::function<void(MeterFolder&)> arrange;
        MacMeterReading expected;
    };
    const Case cases[] = {
        {"speakingMissing", [](MeterFolder&) {}, MacMeterReading::ended()},
        {"speakingFolder", [](MeterFolder& f) { QDir(f.folder.path()).mkdir(u"speaking"_s); },
         MacMeterReading::unavailable()},
        {"speakingLink", [](MeterFolder& f) {
             // The link leads to a regular file and is still refused, so the marker itself is
             // examined and not what it points to.
             f.write("target", {});
             QFile::link(f.path("target"), f.path("speaking"));
         }, MacMeterReading::unavailable()},
        {"offFile", [](MeterFolder& f) { f.speak(); f.write("off", {}); }, MacMeterReading::unavailable()},
        {"offDanglingLink", [](MeterFolder& f) { f.speak(); QFile::link(f.path("nowhere"), f.path("off")); },
         MacMeterReading::unavailable()},
        {"olderBlockUnfit", [](MeterFolder& f) {
             // The current block has to go first, or it would be used and the older one never
             // looked at. One byte short of 128, the older block makes the meter unavailable, not
             // legacy: there is nothing left to fall back to.
             f.speak();
             QFile::remove(f.path("mac-playback-v2"));
             Block older;
             older.version = 1;
             older.size = 127;
             f.writeBlock(older);
         }, MacMeterReading::unavailable()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterFolder folder;
        // A good block is always there to begin with, so the markers decide the result in the
        // cases that leave it alone.
        folder.writeBlock(Block());
        c.arrange(folder);
        EXPECT_EQ(folder.read(), c.expected);
        // Once looked at, everything is in the kernel's caches: the cached read needs no wait.
        EXPECT_EQ(folder.readCached(), c.expected);
    }
}

TEST(MacMeterReader, aTemporaryFolderIsLocalAndAMissingOneIsNot)
{
    const MeterFolder folder;
    // This needs the system's temporary folder to be on a local file system.
    EXPECT_TRUE(MacMeterReader::isLocal(folder.folder.path()));
    EXPECT_FALSE(MacMeterReader::isLocal(folder.path("missing")));
}

// The block parse on its own: any bytes, every state of the "speaking" marker.
TEST(MacMeterReader, theParseJudgesAnyBytesWithoutReadingPastThem)
{
    using Version = MacMeterReader::Version;
    using Entry = MacMeterReader::Entry;
    const QByteArray current = Block().bytes();
    Block olderBlock;
    olderBlock.version = 1;
    const QByteArray older = olderBlock.bytes();
    const MacMeterReading fresh = MacMeterReading::active(frame({0.25, 0.5, 0.75, 1}, titled(u"Fix tests"_s)));
    struct Case {
        const char* name;
        Version version;
        QByteArray block;
        Entry speaking;
        MacMeterReading expected;
    };
    // Only a missing marker means ended. A marker that is something else or can't be read leaves
    // the state unknown and gives unavailable. The version is the caller's choice: the 128 bytes
    // of an older block are refused as a current one and accepted as an older one.
    const Case cases[] = {
        {"speaking", Version::v2, current, Entry::regular, fresh},
        {"speakingGone", Version::v2, current, Entry::absent, MacMeterReading::ended()},
        {"speakingNotAFile", Version::v2, current, Entry::other, MacMeterReading::unavailable()},
        {"speakingUnreadable", Version::v2, current, Entry::error, MacMeterReading::unavailable()},
        {"empty", Version::v2, QByteArray(), Entry::regular, MacMeterReading::unavailable()},
        {"fourBytes", Version::v2, current.first(4), Entry::regular, MacMeterReading::unavailable()},
        {"oneShort", Version::v2, current.first(511), Entry::regular, MacMeterReading::unavailable()},
        {"oneLong", Version::v2, current + '\0', Entry::regular, MacMeterReading::unavailable()},
        {"olderAsCurrent", Version::v2, older, Entry::regular, MacMeterReading::unavailable()},
        {"older", Version::v1, older, Entry::regular,
         MacMeterReading::active(frame({0.25, 0.5, 0.75, 1}, std::nullopt))},
        {"olderOneShort", Version::v1, older.first(127), Entry::regular, MacMeterReading::unavailable()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacMeterReader::parse(c.version, c.block, Now, c.speaking), c.expected);
    }
}

// The speaker agent rewrites the block about 10,000 times a second, alternating two lines, while
// the meter is read 100,000 times: every active reading is one of the two whole frames, never a
// block torn between them.
TEST(MacMeterReader, aBlockBeingRewrittenNeverReadsAsAMixOfTwo)
{
    MeterFolder folder;
    Block first;
    first.bands = {0.1f, 0.2f, 0.3f, 0.4f};
    first.voice = "Alpha";
    first.title = "First line";
    Block second;
    second.bands = {0.9f, 0.8f, 0.7f, 0.6f};
    second.voice = "Bravo";
    second.title = "Second line";
    folder.writeBlock(first);
    folder.speak();
    // The f suffixes matter: 0.1f widened to double is not the double 0.1, and without them a
    // whole frame would count as mixed.
    const MacMeterReading firstReading =
        MacMeterReading::active(frame({0.1f, 0.2f, 0.3f, 0.4f}, titled(u"First line"_s), u"Alpha"_s));
    const MacMeterReading secondReading =
        MacMeterReading::active(frame({0.9f, 0.8f, 0.7f, 0.6f}, titled(u"Second line"_s), u"Bravo"_s));

    // Opened without truncating, so the file keeps its 512 bytes during the rewrites and is not
    // refused for its size. An assertion that leaves the test is fine here, but not between
    // starting and joining the thread: destroying a thread that can still be joined ends the
    // program.
    const int fd = ::open(QFile::encodeName(folder.path("mac-playback-v2")).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Both threads use these two, hence the atomics.
    std::atomic<bool> stop = false;
    std::atomic<int> rewrites = 0;
    std::thread writer([&] {
        quint32 sequence = 2;
        const auto put = [fd](const QByteArray& bytes, qsizetype from, qsizetype length) {
            // pwrite takes its own offset, so the pieces don't depend on a file position. A short
            // write counts as a failure.
            return ::pwrite(fd, bytes.constData() + from, size_t(length), from) == length;
        };
        // The file already holds the first block, so the writer begins with the second.
        for (bool odd = true; !stop; odd = !odd) {
            Block block = odd ? second : first;
            QByteArray sequenceBytes(4, '\0');
            // The first round marks the block with 3 and finishes it with 4, the next uses 5 and
            // 6.
            qToLittleEndian(++sequence, sequenceBytes.data());  // odd: being rewritten
            bool written = ::pwrite(fd, sequenceBytes.constData(), 4, 0) == 4;
            block.sequence = ++sequence;
            const QByteArray bytes = block.bytes();
            // In pieces, so that a reader can land between them.
            written = written && put(bytes, 4, 252) && put(bytes, 256, 256);
            // The even sequence goes in last. Written earlier, it would declare the block finished
            // while its body was still partly the old one.
            written = written && put(bytes, 0, 4);
            // A failed write ends the thread quietly; the count of rewrites checked at the end
            // then stays too low.
            if (!written)
                return;
            rewrites.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    const MacMeterReader reader(folder.folder.path());
    int active = 0;
    int mixed = 0;
    for (int read = 0; read < 100'000; ++read) {
        const MacMeterReading reading = reader.look().at(Now);
        // A look that meets the writer halfway may be refused; only what is passed on as active
        // has to be whole.
        if (reading.kind != MacMeterReading::Kind::active)
            continue;
        ++active;
        // Adds one when the reading equals neither of the two frames.
        mixed += reading != firstReading && reading != secondReading;
    }
    stop = true;
    // The writer uses the descriptor until it has finished, so the join comes before the close.
    writer.join();
    ::close(fd);
    EXPECT_EQ(mixed, 0);
    // Without one active reading, the check for mixed frames would pass without having tested
    // anything.
    EXPECT_GT(active, 0);
    EXPECT_GT(rewrites.load(), 1000) << "the writer ran alongside the reads";
}

// What the file holds at each read from its start, in turn: a block whose two copies agree although
// the writer rewrote its middle meanwhile (its sequence, read again, is odd), then the finished
// block. Only the finished block is trusted; a block that stays torn for three reads is refused.
TEST(MacMeterReader, aBlockCountsOnlyWhenItsSequenceReadsTheSameAfterIt)
{
    Block torn;
    torn.sequence = 4;
    torn.voice = "Torn";
    Block whole;
    whole.sequence = 6;
    whole.voice = "Whole";
    const auto sequence = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    const auto reading = [](QList<QByteArray> contents, int& reads) {
        return [contents = std::move(contents), &reads](char* into, qsizetype size) {
            // Going on past the prepared contents is a failed read, not an access beyond the list.
            if (reads >= contents.size())
                return false;
            const QByteArray& held = contents.at(reads++);
            // Copies no more than is held, and the result below reports a content shorter than was
            // asked for as a failure.
            std::copy_n(held.constData(), std::min(size, held.size()), into);
            return held.size() >= size;
        };
    };

    int reads = 0;
    QByteArray block;
    // The first try reads 4 and then 5 and is dropped; the second reads 6 both times and is kept.
    // That makes two reads for each try, four in all.
    ASSERT_TRUE(MacMeterReader::readSequenced(
        512, reading({torn.bytes(), sequence(5), whole.bytes(), sequence(6)}, reads), block));
    EXPECT_EQ(block, whole.bytes());
    EXPECT_EQ(reads, 4);

    // The counter is shared with the function built next, which would otherwise start in the
    // middle of its list.
    reads = 0;
    // The second and third tries read an even number again, 6 and 8, but the block itself said 4.
    // Being even is not enough; the two must be equal.
    EXPECT_FALSE(MacMeterReader::readSequenced(
        512, reading({torn.bytes(), sequence(5), torn.bytes(), sequence(6), torn.bytes(), sequence(8)}, reads), block));
    EXPECT_EQ(reads, 6) << "three tries";
}
