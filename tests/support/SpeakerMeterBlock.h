#pragma once

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <optional>

// A playback meter block as the local speaker agent lays it out: "mac-playback-v2" (512 bytes) or
// the older "mac-playback-v1" (128 bytes), little-endian, its sequence at both ends. Fields can be
// set to anything, so tests can also make blocks a reader must refuse.
struct SpeakerMeterBlock {
    static constexpr quint32 OpeningFlag = 1;

    int version = 2;
    qsizetype size = 0;  // 0: the version's size
    quint32 sequence = 2;
    std::optional<quint32> copy;  // none: the sequence
    QByteArray magic;             // empty: the version's magic
    quint32 state = 1;            // 1 speaking, 0 ended
    double heartbeat = 0;         // system uptime, seconds
    double lastAudio = 0;         // system uptime of the last audible frame
    std::array<float, 4> bands{0.25f, 0.5f, 0.75f, 1.0f};
    quint32 flags = 0;
    QByteArray voice = "Mirel";
    QByteArray title = "Fix tests";
    QByteArray agent;
    QByteArray origin;
    QByteArray thread;

    static qsizetype sizeOf(int version) { return version == 2 ? 512 : 128; }
    static const char* fileName(int version) { return version == 2 ? "mac-playback-v2" : "mac-playback-v1"; }

    QByteArray bytes() const
    {
        const qsizetype length = size ? size : sizeOf(version);
        QByteArray block(std::max<qsizetype>(length, 128), '\0');
        const auto put = [&block](qsizetype offset, auto value) {
            qToLittleEndian(value, block.data() + offset);
        };
        const auto text = [&block](qsizetype offset, const QByteArray& value) {
            block.replace(offset, value.size(), value);
        };
        put(0, sequence);
        text(4, magic.isEmpty() ? (version == 2 ? QByteArrayLiteral("CVM2") : QByteArrayLiteral("CVM1")) : magic);
        put(8, state);
        put(12, heartbeat);
        put(20, lastAudio);
        for (int i = 0; i < 4; ++i)
            put(28 + 4 * i, bands[i]);
        if (version == 2) {
            put(44, flags);
            text(48, voice);
            text(96, title);
            text(224, agent);
            text(272, origin);
            text(336, thread);
        } else {
            text(44, voice);
        }
        block.resize(length);
        put(length - 4, copy.value_or(sequence));
        return block;
    }
};
