/*
 * Holds the file and JSON helpers that the sound store builds on. Reads turn every failure into an
 * empty result, writes throw MacSoundFileError, and removals report nothing, so each caller's
 * error handling follows from which helper it uses.
 */
#include "sound/SoundFileIO.h"

#include "platform/SharedFile.h"
#include "platform/SharedFolder.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

// Built once on first use and shared by reference; C++ makes that initialisation thread-safe.
const AccessChecks& tapFileAccess()
{
    static const AccessChecks access = AccessChecks().withOwner(std::nullopt).forbidding(0);
    return access;
}

// Callers cannot tell a missing file from one that is empty, over the limit or malformed. A valid
// document whose top level is an array is refused too.
std::optional<QJsonObject> readJSONObject(const SharedFolder& folder, const QString& name, qint64 limit)
{
    const SharedFileResult<SharedFile> file = SharedFile::open(folder, name, SizeRange{1, limit}, tapFileAccess());
    if (!file)
        return std::nullopt;
    const SharedFileResult<QByteArray> bytes = file.value().readAll();
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.value(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Accepts JSON numbers only: the string "5" and the value true both give nothing, which leaves the
// default to the caller.
std::optional<double> jsonNumber(const QJsonValue& value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

// Also takes the numbers 1 and 0 as true and false. Anything else, such as 2 or "true", is
// neither, so a caller can treat it as unset.
std::optional<bool> jsonBoolean(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble() && (value.toDouble() == 1 || value.toDouble() == 0))
        return value.toDouble() == 1;
    return std::nullopt;
}

QByteArray compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void writeFileAtomically(const SharedFolder& folder, const QString& name, const QByteArray& bytes,
                         SharedFolder::Flush flush)
{
    const SharedFileResult<> written = folder.writeAtomically(name, bytes, flush);
    if (written)
        return;
    // Only a failure to create the file is reported as a permission problem; every other one
    // becomes the unknown code.
    throw MacSoundFileError(written.failure() == SharedFileFailure::CreateFailed
                                ? MacSoundFileError::Code::fileWriteNoPermission
                                : MacSoundFileError::Code::fileWriteUnknown);
}

// The result is dropped on purpose: a file that is already gone is no error, and callers such as
// writeMix carry on either way.
void removeFileQuietly(const SharedFolder& folder, const QString& name)
{
    (void)folder.remove(name);
}
