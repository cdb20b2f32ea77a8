#pragma once

#include "update/MacSelfUpdateError.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <sys/resource.h>
#include <optional>

// Helpers of the self-update tests: files of a given mode, and the error kind a step ends with.

inline constexpr QFile::Permissions OwnerReadWrite = QFile::ReadOwner | QFile::WriteOwner;
inline constexpr QFile::Permissions ExecutablePermissions =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;

// Writes the file whole, making its folders; false when anything failed.
bool writeTestFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = OwnerReadWrite);

// None when the step returns; the kind of the MacSelfUpdateError it throws otherwise.
std::optional<MacSelfUpdateError::Kind> failureOf(const std::function<void()>& step);
// The same for a task, run to its end on the event loop.
std::optional<MacSelfUpdateError::Kind> failureOfTask(const std::function<QCoro::Task<>()>& task);

// Stands for a full disk while it lives: writes past the size limit fail with EFBIG, as they do
// with ENOSPC, instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};
