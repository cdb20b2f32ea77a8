#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Writes zip archives byte by byte for the update tests, hostile ones included: any name, any Unix
// mode (links, devices, FIFOs, setuid), repeated names, lying checksums, deflated bombs.
class TestZip {
public:
    static constexpr quint32 File = 0100644;
    static constexpr quint32 Executable = 0100755;
    static constexpr quint32 Folder = 040755;
    static constexpr quint32 Link = 0120777;

    struct Entry {
        QByteArray name;
        QByteArray data;
        quint32 mode = File;
        bool deflated = false;
        bool encrypted = false;  // only flagged as such
        bool badChecksum = false;
    };

    TestZip& add(Entry entry);
    TestZip& file(const QByteArray& name, const QByteArray& data, quint32 mode = File);
    TestZip& folder(const QByteArray& name);
    TestZip& link(const QByteArray& name, const QByteArray& target);

    QByteArray bytes() const;
    // Writes the archive to the path; false when that fails.
    bool write(const QString& path) const;

private:
    QList<Entry> m_entries;
};
