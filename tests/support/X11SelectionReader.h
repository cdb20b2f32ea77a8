#pragma once

#include "support/WaitUntil.h"

#include <QByteArray>

#include <chrono>
#include <optional>

// Reads an X selection ("CLIPBOARD", "PRIMARY") of the test's display as another application
// would: over an X connection of its own, converted to a target ("UTF8_STRING", "image/png"),
// while this thread's event loop keeps running so that an owner in this process can answer.
// None without a display, when nobody owns the selection, when the owner refuses the target or
// hands it over in pieces, or when no answer comes within the limit.
std::optional<QByteArray> readX11Selection(const char* selection, const char* target,
                                           std::chrono::milliseconds limit = DefaultWait);
