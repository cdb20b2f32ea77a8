/*
 * Builds the errors of local speech recognition and words each in three ways: a short reason for
 * logs, a localized text for the user and a fixed name for what(). The factories set the kind, and
 * all three wordings switch on it. A new kind needs a case in each switch, or it ends at the empty
 * text or bare class name that follows.
 */
#include "speech/MacLocalSTTError.h"

#include "platform/StringTable.h"

using namespace Qt::StringLiterals;

MacLocalSTTError MacLocalSTTError::checksumMismatch(QString expected, QString actual)
{
    // The two sums travel with the error, but none of the wordings below includes them.
    return {Kind::checksumMismatch, std::move(expected), std::move(actual)};
}

MacLocalSTTError MacLocalSTTError::downloadFailed(QString message)
{
    return {Kind::downloadFailed, std::move(message)};
}

MacLocalSTTError MacLocalSTTError::transcriptionFailed(QString message)
{
    return {Kind::transcriptionFailed, std::move(message)};
}

MacLocalSTTError MacLocalSTTError::runtimeUnavailable()
{
    return MacLocalSTTError(Kind::runtimeUnavailable);
}

MacLocalSTTError MacLocalSTTError::modelNotInstalled()
{
    return MacLocalSTTError(Kind::modelNotInstalled);
}

QString MacLocalSTTError::logReason() const
{
    // Fixed phrases only: a message given to a factory does not show up in this reason.
    switch (m_kind) {
    case Kind::checksumMismatch:
        return u"checksum mismatch"_s;
    case Kind::downloadFailed:
        return u"download failed"_s;
    case Kind::transcriptionFailed:
        return u"transcription failed"_s;
    case Kind::runtimeUnavailable:
        return u"runtime unavailable"_s;
    case Kind::modelNotInstalled:
        return u"model not installed"_s;
    }
    return {};
}

QString MacLocalSTTError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::checksumMismatch:
        return localized("Downloaded Whisper model failed SHA-256 verification and was discarded.");
    case Kind::downloadFailed:
        // A given message is shown unchanged and is not passed through localized(), so it should
        // already be fit for the user.
        return m_first.isEmpty() ? localized("Couldn't download the Whisper model.") : m_first;
    case Kind::transcriptionFailed:
        return m_first.isEmpty() ? localized("Local speech recognition failed.") : m_first;
    case Kind::runtimeUnavailable:
        return localized("Built-in Whisper runtime is not installed on this Mac.");
    case Kind::modelNotInstalled:
        return localized("Whisper model is not downloaded yet.");
    }
    return {};
}

const char* MacLocalSTTError::what() const noexcept
{
    // String literals outlive the error object, so the returned pointer stays valid.
    switch (m_kind) {
    case Kind::checksumMismatch:
        return "MacLocalSTTError.checksumMismatch";
    case Kind::downloadFailed:
        return "MacLocalSTTError.downloadFailed";
    case Kind::transcriptionFailed:
        return "MacLocalSTTError.transcriptionFailed";
    case Kind::runtimeUnavailable:
        return "MacLocalSTTError.runtimeUnavailable";
    case Kind::modelNotInstalled:
        return "MacLocalSTTError.modelNotInstalled";
    }
    return "MacLocalSTTError";
}
