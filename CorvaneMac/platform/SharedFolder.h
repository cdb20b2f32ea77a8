#pragma once

#include "platform/OwnedFd.h"
#include "platform/SharedFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A folder shared with other local programs. It is held open, so every lookup, read, write and
// removal inside it reaches the same folder even when its path is swapped for another meanwhile.
// Names given to it are single entries: "..", "." and anything with "/" are InvalidName.
class SharedFolder final {
public:
    // Opens without following a final symbolic link and checks owner and mode on the descriptor.
    static SharedFileResult<SharedFolder> open(const QString& path, const AccessChecks& access = {});

    // A folder inside this one, opened by the same rule.
    SharedFileResult<SharedFolder> openFolder(const QString& name, const AccessChecks& access = {}) const;

    const FileStatus& status() const { return m_status; }
    const OwnedFd& descriptor() const { return m_fd; }

    // The entry itself, never what a link points to; Missing when there is none.
    SharedFileResult<FileStatus> lookup(const QString& name) const;

    // Whether a replacement waits until its bytes are on the disk. A file that lapses within
    // seconds anyway need not: a crash loses nothing that would still count.
    enum class Flush { toDisk, skipped };

    // Replaces the entry whole: a dot-file created exclusively with mode 0600 beside it (never
    // through a link), written, flushed to disk unless told otherwise, and renamed over it.
    // Readers see the old or the new content, never a part; a link at the target is replaced, not
    // written through. The temporary file is gone afterwards, whether the write succeeded or not.
    SharedFileResult<> writeAtomically(const QString& name, const QByteArray& bytes, Flush flush = Flush::toDisk) const;

    // The names of its entries, "." and ".." left out, in no particular order.
    SharedFileResult<QStringList> entryNames() const;

    // Creates a new regular file for this user alone (mode 0600), open for reading and writing. An
    // entry of that name, a link included, is never opened or followed: CreateFailed.
    SharedFileResult<OwnedFd> createExclusive(const QString& name) const;

    // Removes the entry; one that is already gone counts as removed.
    SharedFileResult<> remove(const QString& name) const;
    // Removes the entry only while it still is the identified file (Replaced otherwise), so a file
    // put in its place after it was read is left alone. A gone entry counts as removed. POSIX has
    // no atomic compare-and-unlink: this narrows the window to the instant between two calls.
    SharedFileResult<> removeIfUnchanged(const QString& name, const FileIdentity& identity) const;

    // An exclusive lock on the folder without waiting: Locked when another open description holds
    // one. It lasts until this folder is closed.
    SharedFileResult<> tryLockExclusive() const;

private:
    SharedFolder(OwnedFd fd, const FileStatus& status) : m_fd(std::move(fd)), m_status(status) {}
    static SharedFileResult<SharedFolder> openAt(int folderFd, const QByteArray& path, const AccessChecks& access);
    SharedFileResult<> unlink(const QByteArray& name) const;

    OwnedFd m_fd;
    FileStatus m_status;
};
