// Feeds meter blocks to the playback meter's parse, as the speaker agent might leave them: any
// bytes, any time, every state of the "speaking" marker. The parse must never read past the block
// or fail; it is the same for the same input; and a reading is active only for a block of its
// version's size under a consistent sequence with its magic and state 1, a fresh heartbeat and the
// marker a regular file, carrying bands in 0...1, a clean voice of at most 48 scalars, and metadata
// only from the current format, with texts that are clean and not empty.
//
// Input: one byte of flags (bit 0: the older format; bit 1: mend the sequence lock and the magic
// so that the rest of the block is reached), one byte choosing the marker's state, eight bytes of
// the time (a little-endian double, NaN and infinities included), then the block.

#include "hub/DisplayText.h"
#include "platform/TextHelpers.h"
#include "speaker/MacMeterReader.h"

#include <QByteArray>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Version = MacMeterReader::Version;
using Entry = MacMeterReader::Entry;

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "MacMeterBlockFuzz: %s\n", what);
        std::abort();
    }
}

qsizetype scalars(const QString& text)
{
    return text.toUcs4().size();
}

bool clean(const QString& text)
{
    return sanitizedDisplayText(text) == text;
}

// Makes the lock consistent and the magic right, keeping an odd or zero sequence as the writer's.
void mend(QByteArray& block, Version version)
{
    quint32 sequence = qFromLittleEndian<quint32>(block.constData());
    sequence = sequence == 0 ? 2 : sequence & ~1u;
    qToLittleEndian(sequence, block.data());
    qToLittleEndian(sequence, block.data() + block.size() - 4);
    std::memcpy(block.data() + 4, version == Version::v2 ? "CVM2" : "CVM1", 4);
}

void checkActive(const MacMeterFrame& frame, Version version, const QByteArray& block, double now)
{
    check(block.size() == (version == Version::v2 ? 512 : 128), "active from a block of another size");
    check(qFromLittleEndian<quint32>(block.constData() + 8) == 1, "active in a state other than speaking");
    const double heartbeat = qFromLittleEndian<double>(block.constData() + 12);
    check(now - heartbeat >= 0 && now - heartbeat < 0.45, "active with a stale heartbeat");
    for (const double band : frame.bands)
        check(band >= 0 && band <= 1, "a band outside 0...1");
    check(scalars(frame.voice) <= 48 && clean(frame.voice) && trimmedWhiteSpace(frame.voice) == frame.voice,
          "a voice too long, unclean or untrimmed");
    if (!frame.metadata)
        return;
    check(version == Version::v2, "metadata from the older format");
    check(frame.metadata->hasContent(), "metadata without content");
    for (const std::optional<QString>& text :
         {frame.metadata->title, frame.metadata->agent, frame.metadata->origin, frame.metadata->thread}) {
        if (text)
            check(!text->isEmpty() && clean(*text) && graphemePrefix(*text, 256) == *text,
                  "a metadata text empty, unclean or too long");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 10)
        return 0;
    const Version version = (data[0] & 1) ? Version::v1 : Version::v2;
    const Entry speaking = Entry(data[1] % 4);
    double now = 0;
    std::memcpy(&now, data + 2, sizeof now);
    now = qFromLittleEndian(now);
    QByteArray block(reinterpret_cast<const char*>(data + 10), qsizetype(size - 10));
    if ((data[0] & 2) && block.size() >= 8)
        mend(block, version);

    const MacMeterReading reading = MacMeterReader::parse(version, block, now, speaking);
    check(reading == MacMeterReader::parse(version, block, now, speaking), "the same block read differently");
    check(reading.kind != MacMeterReading::Kind::legacy, "a block read as no meter at all");
    if (reading.kind == MacMeterReading::Kind::active) {
        check(speaking == Entry::regular, "active without the speaking marker");
        checkActive(reading.frame, version, block, now);
    }
    if (reading.kind == MacMeterReading::Kind::ended && block.size() >= 12)
        check(qFromLittleEndian<quint32>(block.constData() + 8) == 0 || speaking == Entry::absent,
              "ended while the block speaks and the marker is there");
    return 0;
}
