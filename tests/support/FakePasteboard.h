#pragma once

#include "platform/Pasteboard.h"

#include <functional>
#include <utility>

// A pasteboard in memory. Tests put text there as another application would (copyElsewhere),
// refuse copies, copy right after a read, and read what was copied and whether it was marked concealed.
class FakePasteboard final : public Pasteboard {
public:
    explicit FakePasteboard(Sleeper& sleeper)
        : Pasteboard(sleeper)
    {
    }

    QString text() const override
    {
        const QString read = contents;
        if (const std::function<void()> run = std::exchange(afterRead, nullptr))
            run();
        return read;
    }
    quint64 changeCount() const override { return count; }
    bool setConcealedText(const QString& text) override
    {
        if (refuses)
            return false;
        contents = text;
        concealed = true;
        ours = true;
        ++count;
        return true;
    }
    void clear() override
    {
        contents.clear();
        concealed = false;
        ++count;
        ++clears;
    }
    bool owns() const override { return ours; }

    // Another application copied `text`.
    void copyElsewhere(const QString& text)
    {
        contents = text;
        concealed = false;
        ours = false;
        ++count;
    }

    QString contents;
    quint64 count = 0;
    bool concealed = false;
    bool ours = false;
    bool refuses = false;
    // Runs once, right after the next read, as when another application copies right then.
    mutable std::function<void()> afterRead;
    int clears = 0;
};
