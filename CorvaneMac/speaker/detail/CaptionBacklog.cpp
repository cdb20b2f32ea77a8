#include "speaker/detail/CaptionBacklog.h"

#include <algorithm>
#include <utility>

namespace {

bool isPiece(const CaptionBacklog::Delivery& delivery)
{
    return delivery.has_value();
}

bool samePiece(const MacCaption& a, const MacCaption& b)
{
    return a.pid == b.pid && a.utterance == b.utterance && a.piece == b.piece;
}

// Whether next, shown right after last (or after a clear took last away), replaces every line.
bool startsOver(const MacCaption& last, const MacCaption& next)
{
    return last.text.isEmpty() || next.text.isEmpty() || last.pid != next.pid || last.utterance != next.utterance;
}

}  // namespace

void CaptionBacklog::add(Delivery delivery)
{
    if (delivery) {
        addPiece(std::move(*delivery));
        return;
    }
    // A clear right after a clear finds nothing left to clear, or holds back the same piece again.
    if (m_waiting.isEmpty() || m_waiting.last())
        m_waiting.append(std::nullopt);
}

QList<CaptionBacklog::Delivery> CaptionBacklog::take()
{
    return std::exchange(m_waiting, {});
}

void CaptionBacklog::addPiece(MacCaption piece)
{
    const auto lastPiece = std::find_if(m_waiting.rbegin(), m_waiting.rend(), isPiece);
    if (lastPiece != m_waiting.rend()) {
        const MacCaption& last = **lastPiece;
        // A revision of the piece just added takes its line, unless that piece, being empty, starts
        // the lines over where the revision would not.
        if (lastPiece == m_waiting.rbegin() && samePiece(last, piece) && (!last.text.isEmpty() || piece.text.isEmpty())) {
            m_waiting.last() = std::move(piece);
            return;
        }
        // Shown after the last piece, or after a clear took it away or held it back, this one
        // starts over: nothing between the first piece waiting and it would be seen but the last
        // piece, which makes it start over. A clear after a piece only takes it away or holds it
        // back, so only a clear before the first piece still counts.
        if (startsOver(last, piece)) {
            MacCaption kept = std::move(**lastPiece);
            m_waiting.erase(std::find_if(m_waiting.begin(), m_waiting.end(), isPiece), m_waiting.end());
            m_waiting.append(std::move(kept));
        }
    }
    m_waiting.append(std::move(piece));
}
