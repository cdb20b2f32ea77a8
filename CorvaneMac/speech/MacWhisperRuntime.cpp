/*
 * Builds the list of folders to search and returns the first file in them that passes checks on
 * type, owner and permissions. Nothing is cached, so a result describes the disk at the moment of
 * the call.
 */
#include "speech/MacWhisperRuntime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

QStringList MacWhisperRuntime::defaultFolders()
{
    QStringList folders;
    // An empty folder name must stay out of the list, as QDir would take it for the current
    // directory.
    if (const QString own = QCoreApplication::applicationDirPath(); !own.isEmpty())
        folders.append(own);
    if (const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); !data.isEmpty())
        folders.append(data + u"/Corvane/bin"_s);
    folders.append(u"/usr/local/bin"_s);
    folders.append(u"/usr/bin"_s);
    return folders;
}

bool MacWhisperRuntime::isTrustedProgram(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {};
    if (::stat(encoded.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // For example, a root-owned file with mode 0755 passes, while 0775 fails on the group's write
    // bit.
    const bool trustedOwner = status.st_uid == ::getuid() || status.st_uid == 0;
    const bool othersMayWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return trustedOwner && !othersMayWrite && ::access(encoded.constData(), X_OK) == 0;
}

std::optional<QString> MacWhisperRuntime::find(const QStringList& folders, const QStringList& names)
{
    for (const QString& folder : folders) {
        for (const QString& name : names) {
            const QString path = QDir(folder).filePath(name);
            if (isTrustedProgram(path))
                return path;
        }
    }
    return std::nullopt;
}
