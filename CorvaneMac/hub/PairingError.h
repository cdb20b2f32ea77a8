#pragma once

#include "platform/LocalizedError.h"

// What is wrong with a pairing link or a hub address and token; values are equal by case.
class PairingError final : public LocalizedError
{
public:
    enum class Kind { notALink, badURL, httpsRequired, emptyToken };

    explicit PairingError(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }

    QString localizedDescription() const override;
    const char* what() const noexcept override;

    friend bool operator==(const PairingError& a, const PairingError& b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};
