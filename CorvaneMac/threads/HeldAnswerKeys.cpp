/*
 * Each lookup first drops the expired keys, then finds or makes the answer's own.
 */
#include "threads/HeldAnswerKeys.h"

#include "hub/MacDeliveryKey.h"

std::shared_ptr<MacDeliveryKey> HeldAnswerKeys::keyFor(const HeldCardAnswer& answer, const QDateTime& now)
{
    // A deadline equal to now counts as past. Removal comes before the lookup, so the reference
    // taken below stays valid.
    m_keys.removeIf([&](const auto& entry) { return !(entry.value().expiresAt > now); });
    Entry& entry = m_keys[answer.requestId];
    if (!entry.key)
        entry = {answer.expiresAt, std::make_shared<MacDeliveryKey>()};
    return entry.key;
}
