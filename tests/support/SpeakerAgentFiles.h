#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>

// Writing a local speaker agent's files by hand: its unit file in a home folder and the files it
// keeps in its root.

inline QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

inline QString unitPath(const QString& home)
{
    return home + QStringLiteral("/.config/systemd/user/corvane-speaker.service");
}

// A unit that runs the agent of `root` with the given command.
inline QByteArray unitRunning(const QString& root, const QByteArray& command = "run")
{
    const QByteArray path = native(root);
    return "[Unit]\nDescription=Corvane speaker\n\n[Service]\nExecStart=" + path + "/.venv/bin/python " + path +
           "/speaker.py " + command + "\nRestart=always\n\n[Install]\nWantedBy=default.target\n";
}

inline void writeFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    ASSERT_EQ(::chmod(native(path).constData(), mode), 0);
}

inline void writeUnit(const QString& home, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.config/systemd/user")));
    writeFile(unitPath(home), bytes);
}

inline void makeFolder(const QString& path, mode_t mode)
{
    ASSERT_EQ(::mkdir(native(path).constData(), mode), 0) << path.toStdString();
    ASSERT_EQ(::chmod(native(path).constData(), mode), 0);
}
