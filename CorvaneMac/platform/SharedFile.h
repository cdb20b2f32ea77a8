#pragma once

#include "platform/OwnedFd.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <sys/types.h>

#include <optional>
#include <utility>
#include <variant>

struct stat;
class SharedFolder;

// Which check or system call refused a file shared with another local program, so that each
// caller can map it to its own outcome.
enum class SharedFileFailure {
    Missing,            // nothing of that name
    SymbolicLink,       // the last component is a symbolic link, which is never followed
    WrongType,          // not a regular file, or not a folder where a folder is opened
    WrongOwner,
    UnsafePermissions,  // a forbidden mode bit is set, a required one is missing, or not the exact mode
    TooSmall,
    TooLarge,           // above the size limit, or more bytes than the limit when read
    InvalidName,        // not one entry of the folder: empty, ".", "..", or holding "/" or NUL
    Replaced,           // the name no longer denotes the file that was read
    Locked,             // another open folder or file holds the lock
    CreateFailed,       // the temporary file of an atomic write could not be created
    WriteFailed,        // writing, flushing or closing the temporary file failed
    RenameFailed,       // the temporary file could not be renamed onto the target
    System,             // any other failing call
};

struct SharedFileError {
    SharedFileFailure failure = SharedFileFailure::System;
    int code = 0;  // errno of the failing call; 0 when one of our checks refused

    // The failure an errno of an open, lookup or lock call stands for.
    static SharedFileError fromErrno(int code);
};

// A value, or the error that prevented it. SharedFileResult<> carries no value.
template <typename T = std::monostate>
class [[nodiscard]] SharedFileResult final {
public:
    SharedFileResult(T value) : m_result(std::in_place_index<0>, std::move(value)) {}
    SharedFileResult(SharedFileError error) : m_result(std::in_place_index<1>, error) {}

    bool ok() const { return m_result.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const&
    {
        Q_ASSERT(ok());
        return std::get<0>(m_result);
    }
    T value() &&
    {
        Q_ASSERT(ok());
        return std::get<0>(std::move(m_result));
    }
    const SharedFileError& error() const
    {
        Q_ASSERT(!ok());
        return std::get<1>(m_result);
    }
    SharedFileFailure failure() const { return error().failure; }

private:
    std::variant<T, SharedFileError> m_result;
};

// Same device and inode: the same file, whatever name it has now.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

enum class FileType { Regular, Folder, SymbolicLink, Socket, Fifo, Other };

// What the system reports of one entry itself, never of what a link points to.
struct FileStatus {
    FileType type = FileType::Other;
    uid_t owner = 0;
    mode_t permissions = 0;  // mode & 07777
    qint64 size = 0;
    FileIdentity identity;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    static FileStatus from(const struct stat& status);
    // lstat of a path; Missing when nothing is there.
    static SharedFileResult<FileStatus> lookup(const QString& path);
};

// The owner and mode rule an opened shared file or folder must pass. The defaults are the rule
// for everything shared with another local program: owned by this user, not writable by group or
// others. Tests inject another owner to see a foreign file refused.
struct AccessChecks {
    std::optional<uid_t> owner = currentUser();  // no value: any owner
    mode_t forbiddenBits = 022;
    mode_t requiredBits = 0;
    std::optional<mode_t> exactPermissions;  // when given, mode & 07777 must equal it

    static uid_t currentUser();  // the real user id

    // Copies with one rule changed, for call sites such as AccessChecks().withExactPermissions(0600).
    AccessChecks withOwner(std::optional<uid_t> required) const { return changed(&AccessChecks::owner, required); }
    AccessChecks forbidding(mode_t bits) const { return changed(&AccessChecks::forbiddenBits, bits); }
    AccessChecks requiring(mode_t bits) const { return changed(&AccessChecks::requiredBits, bits); }
    AccessChecks withExactPermissions(mode_t permissions) const
    {
        return changed(&AccessChecks::exactPermissions, std::optional(permissions));
    }

    // WrongOwner or UnsafePermissions, or nothing when the status passes.
    std::optional<SharedFileFailure> refusal(const FileStatus& status) const;

private:
    template <typename Field, typename Value>
    AccessChecks changed(Field AccessChecks::*field, Value value) const
    {
        AccessChecks copy = *this;
        copy.*field = std::move(value);
        return copy;
    }
};

// Inclusive bounds of a shared file's size in bytes; `maximum` must be given, and no read ever
// returns more than that.
struct SizeRange {
    qint64 minimum = 1;
    qint64 maximum = 0;
};

// A regular file shared with another local program. It is opened read-only without following a
// final symbolic link and without blocking (a FIFO planted under the name cannot stall us), and
// checked on the open descriptor, so what was checked is what is read.
class SharedFile final {
public:
    static SharedFileResult<SharedFile> open(const SharedFolder& folder, const QString& name, SizeRange size,
                                             const AccessChecks& access = {});
    static SharedFileResult<SharedFile> open(const QString& path, SizeRange size, const AccessChecks& access = {});

    const FileStatus& status() const { return m_status; }
    const OwnedFd& descriptor() const { return m_fd; }

    // The content from the start (each call reads afresh), at most the size range's maximum:
    // TooLarge when there is more, as the file grew after it was checked. Holds no more than that
    // maximum and one probe byte. The count differs from status().size when the file changed;
    // callers that care compare.
    SharedFileResult<QByteArray> readAll() const;

private:
    SharedFile(OwnedFd fd, const FileStatus& status, qint64 maximumSize);
    static SharedFileResult<SharedFile> openAt(int folderFd, const QByteArray& name, SizeRange size,
                                               const AccessChecks& access);

    OwnedFd m_fd;
    FileStatus m_status;
    qint64 m_maximumSize = 0;
};
