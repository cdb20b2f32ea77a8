/*
 * Builds a zip archive in memory from a list of entries, with every byte set by hand so that an
 * entry can also be made wrong on purpose. The adding methods only collect entries; bytes() walks
 * them once and fills two buffers, one with each local header and its data, one with the matching
 * central records. The central records point back by offset, so they are appended after the data,
 * and the end record closes the archive.
 */
#include "support/TestZip.h"

#include <QFile>

namespace {

quint32 crc32Of(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Raw deflate: zlib's stream without qCompress's length prefix, zlib header and Adler-32 trailer.
QByteArray deflated(const QByteArray& data)
{
    const QByteArray zlib = qCompress(data, 9);
    return zlib.mid(6, zlib.size() - 6 - 4);
}

class LittleEndian {
public:
    LittleEndian& u16(quint32 value) { return bytes(value, 2); }
    LittleEndian& u32(quint32 value) { return bytes(value, 4); }
    LittleEndian& raw(const QByteArray& data)
    {
        m_out += data;
        return *this;
    }
    const QByteArray& out() const { return m_out; }

private:
    LittleEndian& bytes(quint32 value, int count)
    {
        // Lowest byte first: 0x0800 written as two bytes comes out as 00 08.
        for (int i = 0; i < count; ++i)
            m_out += char((value >> (8 * i)) & 0xff);
        return *this;
    }
    QByteArray m_out;
};

}  // namespace

TestZip& TestZip::add(Entry entry)
{
    m_entries.append(std::move(entry));
    return *this;
}

TestZip& TestZip::file(const QByteArray& name, const QByteArray& data, quint32 mode)
{
    return add({name, data, mode});
}

TestZip& TestZip::folder(const QByteArray& name)
{
    // The trailing slash is added only when missing, so "a" and "a/" both give "a/".
    return add({name.endsWith('/') ? name : name + '/', {}, Folder});
}

TestZip& TestZip::link(const QByteArray& name, const QByteArray& target)
{
    // A symbolic link's target is stored as the entry's data.
    return add({name, target, Link});
}

QByteArray TestZip::bytes() const
{
    constexpr quint32 Version = 20;
    constexpr quint32 MadeOnUnix = 3 << 8;
    constexpr quint32 Utf8Names = 0x0800;
    constexpr quint32 Encrypted = 0x0001;
    constexpr quint32 DosDate1980 = 0x21;
    LittleEndian archive;
    LittleEndian directory;
    for (const Entry& entry : m_entries) {
        const QByteArray stored = entry.deflated ? deflated(entry.data) : entry.data;
        // Flipping one bit guarantees a checksum that differs from the right one.
        const quint32 crc = crc32Of(entry.data) ^ (entry.badChecksum ? 1u : 0u);
        const quint32 flags = Utf8Names | (entry.encrypted ? Encrypted : 0);
        const quint32 method = entry.deflated ? 8 : 0;
        // Must be taken before the local header is appended, because the central record points to
        // that header's first byte.
        const quint32 offset = quint32(archive.out().size());
        archive.u32(0x04034b50).u16(Version).u16(flags).u16(method).u16(0).u16(DosDate1980);
        archive.u32(crc).u32(quint32(stored.size())).u32(quint32(entry.data.size()));
        archive.u16(quint32(entry.name.size())).u16(0).raw(entry.name).raw(stored);
        directory.u32(0x02014b50).u16(MadeOnUnix | Version).u16(Version).u16(flags).u16(method).u16(0).u16(DosDate1980);
        directory.u32(crc).u32(quint32(stored.size())).u32(quint32(entry.data.size()));
        // The Unix mode sits in the upper 16 bits of the external attributes: 0100644 is 0x81a4
        // and becomes 0x81a40000.
        directory.u16(quint32(entry.name.size())).u16(0).u16(0).u16(0).u16(0).u32(entry.mode << 16).u32(offset);
        directory.raw(entry.name);
    }
    const quint32 directoryOffset = quint32(archive.out().size());
    const quint32 count = quint32(m_entries.size());
    archive.raw(directory.out());
    archive.u32(0x06054b50).u16(0).u16(0).u16(count).u16(count).u32(quint32(directory.out().size())).u32(directoryOffset).u16(0);
    return archive.out();
}

bool TestZip::write(const QString& path) const
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes()) >= 0 && file.flush();
}
