#pragma once

#include "platform/LocalizedError.h"

// A file operation the system refused, with its errno; its text is the system's own.
class FileSystemError final : public LocalizedError {
public:
    explicit FileSystemError(int code) : m_code(code) {}

    int code() const { return m_code; }

    QString localizedDescription() const override;
    const char* what() const noexcept override { return "FileSystemError"; }

private:
    int m_code;
};
