#pragma once

#include "platform/Pasteboard.h"

// A pasteboard in memory. Tests put text there as another application would (copyElsewhere),
// refuse copies, and read what was copied and whether it was marked concealed.
class FakePasteboard final : public Pasteboard {
public:
    explicit FakePasteboard(Sleeper& sleeper)
        : Pasteboard(sleeper)
    {
    }

    QString text() const override { return contents; }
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
    int clears = 0;
};
