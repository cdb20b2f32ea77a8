#pragma once

#include "platform/AsyncTask.h"
#include "platform/Sleeper.h"

#include <QString>

#include <optional>

// The system clipboard as the pairing pages use it: its text, a count that moves whenever its
// content changes (by us or another application), concealed text that clipboard managers should
// not record, and whether we still own it. The object lives for the run and holds the clear that
// follows a concealed copy, so that clear outlives the page that copied.
class Pasteboard {
public:
    virtual ~Pasteboard();

    // The plain text on the clipboard; empty when there is none.
    virtual QString text() const = 0;
    // Moves on every change of the clipboard's content.
    virtual quint64 changeCount() const = 0;
    // Puts `text` marked as a secret for clipboard managers; false when the clipboard refused it.
    virtual bool setConcealedText(const QString& text) = 0;
    virtual void clear() = 0;
    // The clipboard still holds what this application put there.
    virtual bool owns() const = 0;

    // Copies `text` concealed and clears it `after` later, unless something else was copied in
    // between. A newer copy replaces the pending clear. False when the clipboard refused the text.
    bool copyConcealed(const QString& text, Sleeper::Seconds after);
    // Clears the clipboard when its count is still `count` and it is still ours.
    void clearIfUnchanged(quint64 count);
    // Clears a pending concealed copy at once when it is still on the clipboard (at quit, before
    // the clipboard is handed to a clipboard manager).
    void clearPendingCopy();

protected:
    explicit Pasteboard(Sleeper& sleeper);

private:
    Sleeper& m_sleeper;
    AsyncTask m_pendingClear;
    std::optional<quint64> m_pendingCount;
};
