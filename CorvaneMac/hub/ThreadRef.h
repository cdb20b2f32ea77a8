#pragma once

#include <QString>

// One agent thread named by its machine and its identifier, as the talk calls send it: the
// recipient a capture is hinted at, or the thread a dictation belongs to.
struct ThreadRef {
    QString origin;
    QString thread;

    bool operator==(const ThreadRef&) const = default;
};
