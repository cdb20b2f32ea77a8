#pragma once

#include "speaker/MacCaption.h"

#include <QList>

#include <optional>

// The caption deliveries that wait for the main thread, in order, with every one left out that
// the caption model would overwrite before anyone could see it: applying what is kept leaves the
// model exactly as applying all of them would. A revision of the piece last added replaces it; a
// piece that starts over (another utterance, or an empty text on either side) leaves only the
// piece it follows before it; a clear after a clear adds nothing. (With no opening grace, a clear
// left out may leave the opening flag set where it would have been reset, which no clear then
// reads.) Texts must be cleaned for display before they are added, as emptiness decides. Not
// thread-safe: its owner locks.
class CaptionBacklog {
public:
    using Delivery = std::optional<MacCaption>;

    void add(Delivery delivery);
    // Everything waiting, oldest first; the backlog is empty afterwards.
    QList<Delivery> take();
    void clear() { m_waiting.clear(); }
    qsizetype size() const { return m_waiting.size(); }
    bool isEmpty() const { return m_waiting.isEmpty(); }

private:
    void addPiece(MacCaption piece);

    QList<Delivery> m_waiting;
};
