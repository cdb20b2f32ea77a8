#pragma once

#include "hub/HeldCardAnswer.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>

class MacDeliveryKey;

// The one delivery key of each held answer. Sent again after its reply was lost, a held answer
// goes under the key (and the request id) of its first send, so the hub can tell it is the same
// answer and never delivers it twice; holding the answer anew makes a new answer with a new key.
// Keys of answers past their deadline are dropped: such an answer is never sent. Main thread only.
class HeldAnswerKeys final {
public:
    // The answer's key, made on its first send.
    std::shared_ptr<MacDeliveryKey> keyFor(const HeldCardAnswer& answer, const QDateTime& now);
    qsizetype size() const { return m_keys.size(); }

private:
    struct Entry {
        QDateTime expiresAt;
        std::shared_ptr<MacDeliveryKey> key;
    };

    QHash<QString, Entry> m_keys;  // by the answer's request id
};
