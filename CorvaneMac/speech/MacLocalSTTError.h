#pragma once

#include "platform/LocalizedError.h"

#include <QString>

// A failure of local speech recognition: the Whisper runtime, its model or the model's download.
class MacLocalSTTError final : public LocalizedError {
public:
    enum class Kind { checksumMismatch, downloadFailed, transcriptionFailed, runtimeUnavailable, modelNotInstalled };

    static MacLocalSTTError checksumMismatch(QString expected, QString actual);
    static MacLocalSTTError downloadFailed(QString message);
    static MacLocalSTTError transcriptionFailed(QString message);
    static MacLocalSTTError runtimeUnavailable();
    static MacLocalSTTError modelNotInstalled();

    Kind kind() const { return m_kind; }
    // The expected digest of a checksum mismatch, or the message of a failed download or
    // transcription; empty otherwise.
    const QString& expected() const { return m_first; }
    const QString& message() const { return m_first; }
    // The digest a mismatching file had; empty for the other kinds.
    const QString& actual() const { return m_second; }

    // The words the debug log uses for this failure.
    QString logReason() const;

    QString localizedDescription() const override;
    const char* what() const noexcept override;

    bool operator==(const MacLocalSTTError& other) const
    {
        return m_kind == other.m_kind && m_first == other.m_first && m_second == other.m_second;
    }

private:
    MacLocalSTTError(Kind kind, QString first = {}, QString second = {})
        : m_kind(kind)
        , m_first(std::move(first))
        , m_second(std::move(second))
    {
    }

    Kind m_kind;
    QString m_first;
    QString m_second;
};
