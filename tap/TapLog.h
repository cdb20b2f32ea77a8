#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Appends one time-stamped line to the helper's log at `path`, moving a log larger than 512,000 bytes
// to path + ".old" first. Best effort: a log that is a link, has several links, belongs to someone
// else or cannot be opened is not written.
void log(const std::string& path, std::string_view message);

// Appends all bytes with one write to a regular file of ours with one link, created 0600 when missing.
bool appendToFile(const std::string& path, std::string_view data);

// Whether anything, a dangling link included, exists at the path.
bool exists(const std::string& path);

// Replaces the file at the path whole: the bytes go to a uniquely named dot file beside it (made
// exclusively, no link followed, with `mode`), which is renamed over it; removed on failure. A
// reader finds the old file or the new one, never a part.
bool replaceFile(const std::string& path, std::string_view bytes, mode_t mode);
