#pragma once

#include "platform/SharedFolder.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <exception>
#include <optional>

struct AccessChecks;

// A write of a file shared with the tap helper that failed, by what went wrong.
class MacSoundFileError : public std::exception {
public:
    enum class Code {
        fileWriteNoPermission,  // the temporary file or a folder could not be created
        fileWriteUnknown,       // writing, closing or renaming failed
        fileWriteFileExists,    // something other than a folder stands where one is needed
        fileReadCorruptFile,    // a sample that cannot be used
    };

    explicit MacSoundFileError(Code code) : m_code(code) {}
    Code code() const { return m_code; }
    const char* what() const noexcept override { return "MacSoundFileError"; }

private:
    Code m_code;
};

// Both programs read these files by one rule, so neither may add an owner or mode check the
// other lacks: a regular file, never through a link, opened without blocking, of 1 to `limit`
// bytes, holding a JSON object. Anything else gives nothing.
std::optional<QJsonObject> readJSONObject(const SharedFolder& folder, const QString& name, qint64 limit);
inline constexpr qint64 ConfigFileLimit = 1'048'576;
inline constexpr qint64 SmallFileLimit = 65'536;

// The access rule of everything shared with the tap helper: any owner and mode.
const AccessChecks& tapFileAccess();

// A finite JSON number; a boolean is never a number here.
std::optional<double> jsonNumber(const QJsonValue& value);
// JSON true or false, or a number equal to 1 or 0.
std::optional<bool> jsonBoolean(const QJsonValue& value);

// Compact, key-sorted JSON; whole numbers stored as integers are written as integers.
QByteArray compactJson(const QJsonObject& object);

// Replaces the entry whole through a dot-file of mode 0600; throws MacSoundFileError.
void writeFileAtomically(const SharedFolder& folder, const QString& name, const QByteArray& bytes,
                         SharedFolder::Flush flush = SharedFolder::Flush::toDisk);
// Removes the entry, ignoring every error.
void removeFileQuietly(const SharedFolder& folder, const QString& name);
