#pragma once

#include "platform/SharedFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <ostream>

inline void PrintTo(SharedFileFailure failure, std::ostream* out)
{
    static constexpr const char* names[] = {
        "Missing",  "SymbolicLink", "WrongType",    "WrongOwner",  "UnsafePermissions", "TooSmall",     "TooLarge",
        "InvalidName", "Replaced",  "Locked",       "CreateFailed", "WriteFailed",      "RenameFailed", "System"};
    *out << names[static_cast<int>(failure)];
}

// A private temporary folder and the kinds of entries another program could leave in it.
class SharedFileFixture : public ::testing::Test {
public:
    SharedFileFixture() { ::chmod(QFile::encodeName(m_dir.path()).constData(), 0700); }

    QString folder() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    static QByteArray native(const QString& path) { return QFile::encodeName(path); }

    void writeFile(const QString& name, const QByteArray& bytes, mode_t mode = 0600) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        ASSERT_EQ(::chmod(native(path(name)).constData(), mode), 0);
    }

    QByteArray readFile(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void makeLink(const QString& name, const QString& target) const
    {
        ASSERT_EQ(::symlink(native(target).constData(), native(path(name)).constData()), 0);
    }

    void makeFifo(const QString& name) const { ASSERT_EQ(::mkfifo(native(path(name)).constData(), 0600), 0); }

    void makeFolder(const QString& name, mode_t mode = 0700) const
    {
        ASSERT_EQ(::mkdir(native(path(name)).constData(), mode), 0);
        ASSERT_EQ(::chmod(native(path(name)).constData(), mode), 0);
    }

    // A listening socket's entry; the descriptor is closed, the entry stays.
    void makeSocket(const QString& name) const
    {
        const QByteArray where = native(path(name));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(static_cast<size_t>(where.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, where.constData(), static_cast<size_t>(where.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }

    QStringList entries(const QString& subfolder = QString()) const
    {
        return QDir(subfolder.isEmpty() ? folder() : path(subfolder))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

private:
    QTemporaryDir m_dir;
};
