#pragma once

#include <QByteArray>

#include <optional>

// The frames the local speaker agent writes to a caption reader (little-endian, back to back).
namespace CaptionFrames {

// "CVN2" and four bytes the reader ignores; the reader answers with its query byte.
QByteArray probe();
// "CVC2", pid, utterance, piece, length, then the text; length says what the head claims (the
// text's size unless given). A pid or utterance of 0 is a clear.
QByteArray caption(quint32 pid, quint64 utterance, quint32 piece, const QByteArray& text,
                   std::optional<quint32> length = std::nullopt);

}  // namespace CaptionFrames
