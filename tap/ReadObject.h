#pragma once

#include <QJsonObject>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// What a bounded read of one file found.
enum class FileRead { ok, missing, link, notRegular, empty, tooLarge, unreadable };

struct BoundedRead {
    FileRead outcome = FileRead::unreadable;
    std::string bytes;  // whole file when ok
};

// Reads a regular file of 1 to `limit` bytes without following a link at its last component and
// without blocking on a FIFO or device; never more than limit + 1 bytes, whatever it claims.
BoundedRead readBounded(const std::string& path, std::size_t limit);

// A JSON object from such a file, or nothing for anything else (missing, link, empty, too large,
// not JSON, not an object).
std::optional<QJsonObject> readObject(const std::string& path, std::size_t limit = 65536);

// The object the bytes hold, if they are JSON with an object at the top.
std::optional<QJsonObject> parseObject(std::string_view bytes);
