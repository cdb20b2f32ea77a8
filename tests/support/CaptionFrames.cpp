#include "support/CaptionFrames.h"

#include <QtEndian>

namespace CaptionFrames {

QByteArray probe()
{
    return QByteArrayLiteral("CVN2\x01\x02\x03\x04");
}

QByteArray caption(quint32 pid, quint64 utterance, quint32 piece, const QByteArray& text,
                   std::optional<quint32> length)
{
    QByteArray frame("CVC2");
    const auto append = [&frame](auto value) {
        char bytes[sizeof value];
        qToLittleEndian(value, bytes);
        frame.append(bytes, sizeof value);
    };
    append(pid);
    append(utterance);
    append(piece);
    append(length.value_or(quint32(text.size())));
    return frame + text;
}

}  // namespace CaptionFrames
