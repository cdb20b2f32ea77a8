#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>

// A playback meter block as the local speaker agent writes it: by default a current one of the
// voice "Mirel" saying "Fix tests", fresh at DefaultNow (system uptime, seconds).
struct MeterBlock {
    static constexpr double DefaultNow = 1000;

    int version = 2;
    qsizetype size = 0;  // 0: the version's size
    quint32 sequence = 2;
    std::optional<quint32> copy;  // none: the sequence
    QByteArray magic;             // empty: the version's magic
    quint32 state = 1;
    double heartbeat = DefaultNow - 0.1;
    double lastAudio = DefaultNow - 0.05;
    std::array<float, 4> bands{0.25f, 0.5f, 0.75f, 1.0f};
    quint32 flags = 0;
    QByteArray voice = "Mirel";
    QByteArray title = "Fix tests";
    QByteArray agent;
    QByteArray origin;
    QByteArray thread;

    // The same block, fresh at `now`.
    MeterBlock at(double now) const
    {
        MeterBlock moved = *this;
        moved.heartbeat = now - 0.1;
        moved.lastAudio = now - 0.05;
        return moved;
    }

    QByteArray bytes() const
    {
        const qsizetype length = size ? size : (version == 2 ? 512 : 128);
        QByteArray block(std::max<qsizetype>(length, 128), '\0');
        const auto put = [&block](qsizetype offset, auto value) {
            qToLittleEndian(value, block.data() + offset);
        };
        const auto text = [&block](qsizetype offset, const QByteArray& value) {
            block.replace(offset, value.size(), value);
        };
        put(0, sequence);
        text(4, magic.isEmpty() ? QByteArray(version == 2 ? "CVM2" : "CVM1") : magic);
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

// A private temporary folder the meter files are written to, as the agent's root.
struct MeterFolder {
    QTemporaryDir folder;

    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    void write(const char* name, const QByteArray& bytes,
               QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        ASSERT_TRUE(file.setPermissions(permissions));
    }

    void writeBlock(const MeterBlock& block)
    {
        write(block.version == 2 ? "mac-playback-v2" : "mac-playback-v1", block.bytes());
    }
    void speak() { write("speaking", {}); }
};
