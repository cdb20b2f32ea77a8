#include "platform/Keychain.h"

#include "platform/StringTable.h"

QString KeychainError::localizedDescription() const
{
    return localized("Keychain save failed %1").arg(m_status);
}

const char* KeychainError::what() const noexcept
{
    return "KeychainError";
}
