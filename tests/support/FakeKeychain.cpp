#include "support/FakeKeychain.h"

#include "platform/EventLoopHop.h"

QCoro::Task<std::optional<QByteArray>> FakeKeychain::read(KeychainItem item)
{
    co_await answer("read", item);
    co_return secret(item);
}

QCoro::Task<bool> FakeKeychain::contains(KeychainItem item)
{
    co_await answer("contains", item);
    co_return holds(item);
}

QCoro::Task<> FakeKeychain::write(KeychainItem item, QByteArray secret)
{
    co_await answer("write", item);
    put(item, secret);
}

QCoro::Task<> FakeKeychain::remove(KeychainItem item)
{
    co_await answer("remove", item);
    if (const auto failure = m_removalFailures.constFind(key(item)); failure != m_removalFailures.cend())
        throw KeychainError(*failure);
    m_items.remove(key(item));
}

std::optional<QByteArray> FakeKeychain::secret(const KeychainItem& item) const
{
    const auto found = m_items.constFind(key(item));
    if (found == m_items.cend())
        return std::nullopt;
    return *found;
}

QCoro::Task<> FakeKeychain::answer(const char* operation, KeychainItem item)
{
    m_calls << QString::fromLatin1(operation) + u' ' + key(item);
    co_await yieldNow();
    if (m_unavailable)
        throw KeychainError(*m_unavailable);
}
