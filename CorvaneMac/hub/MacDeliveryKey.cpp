#include "hub/MacDeliveryKey.h"

#include "hub/HexHelpers.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

QString randomKeyValue()
{
    QByteArray bytes(16, '\0');
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toHex());
}

QString digestOf(const QString& value)
{
    return sha256HexBytes(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256)).join(QString());
}

}  // namespace

MacDeliveryKey::MacDeliveryKey() : m_value(randomKeyValue()), m_digest(digestOf(m_value)) {}

bool MacDeliveryKey::isNamedBy(const std::optional<QString>& keySha256) const
{
    // Exact comparison: a digest in other letter case, or a part of it, names another key.
    return keySha256 && *keySha256 == m_digest;
}

void MacDeliveryKey::markUploadStarted()
{
    const std::lock_guard lock(m_lock);
    m_uploadStarted = true;
}

bool MacDeliveryKey::uploadStarted() const
{
    const std::lock_guard lock(m_lock);
    return m_uploadStarted;
}

bool MacDeliveryKey::claimLookup()
{
    const std::lock_guard lock(m_lock);
    if (m_lookedUp)
        return false;
    m_lookedUp = true;
    return true;
}

bool MacDeliveryKey::lookedUp() const
{
    const std::lock_guard lock(m_lock);
    return m_lookedUp;
}
