#pragma once

#include "platform/LocalizedError.h"

#include <QString>

// Why a self-update step failed: what the user is told, and whether "Try Again" is offered.
// `httpStatus` carries the download host's status; equal values are the same case and code.
class MacSelfUpdateError final : public LocalizedError {
public:
    enum class Kind {
        httpStatus,
        notPermitted,
        notWritable,
        offline,
        redirectRefused,
        sizeMismatch,
        checksumMismatch,
        extractionFailed,
        unexpectedContents,
        signatureInvalid,
        teamMismatch,
        bundleMismatch,
        downgrade,
        gatekeeperRejected,
        installFailed,
        cancelled,
    };

    explicit MacSelfUpdateError(Kind kind, int code = 0) : m_kind(kind), m_code(kind == Kind::httpStatus ? code : 0) {}
    static MacSelfUpdateError httpStatus(int code) { return MacSelfUpdateError(Kind::httpStatus, code); }

    Kind kind() const { return m_kind; }
    int code() const { return m_code; }

    // The sentence the update controls show.
    QString message() const;
    // Whether trying the same update again may succeed.
    bool offersTryAgain() const;

    QString localizedDescription() const override { return message(); }
    const char* what() const noexcept override;

    bool operator==(const MacSelfUpdateError& other) const { return m_kind == other.m_kind && m_code == other.m_code; }

private:
    Kind m_kind;
    int m_code;
};
