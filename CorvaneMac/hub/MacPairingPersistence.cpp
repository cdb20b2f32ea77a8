#include "hub/MacPairingPersistence.h"

#include "hub/DesktopBootstrap.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QStandardPaths>
#include <QUrl>

using namespace Qt::StringLiterals;

QString PairingStoreLocations::standardLegacyFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Corvane/pairing.json"_s;
}

MacPairingPersistence::MacPairingPersistence(Keychain& keychain, UserDefaults& defaults, const Clock& clock,
                                             PairingStoreLocations locations)
    : m_keychain(keychain), m_defaults(defaults), m_clock(clock), m_locations(std::move(locations))
{
}

QCoro::Task<std::optional<Pairing>> MacPairingPersistence::load()
{
    removeLegacyFile();
    const std::optional<MacDesktopPairingRecord> record = co_await readKeychain();
    if (!record)
        co_return std::nullopt;
    co_return record->pairing;
}

QCoro::Task<bool> MacPairingPersistence::hasSavedPairing()
{
    const bool bound = co_await exists(m_locations.boundItem);
    if (bound)
        co_return true;
    co_return co_await exists(m_locations.legacyItem);
}

QCoro::Task<> MacPairingPersistence::store(Pairing pairing)
{
    co_await save(std::move(pairing), true);
    try {
        co_await m_keychain.remove(m_locations.legacyItem);
    } catch (const KeychainError&) {
        // Tried again by every later store and forget.
    }
    removeLegacyDefault();
}

QCoro::Task<> MacPairingPersistence::storeBootstrap(Pairing pairing)
{
    co_await save(std::move(pairing), false);
    removeLegacyDefault();
}

QCoro::Task<> MacPairingPersistence::forget()
{
    removeLegacyDefault();
    removeLegacyFile();
    co_await clearKeychain();
}

QCoro::Task<> MacPairingPersistence::save(Pairing pairing, bool replaceExisting)
{
    // What is stored is what the checks make of the address, so a load gives the same pairing back.
    MacDesktopPairingRecord record{Pairing(pairing.baseURL().toString(QUrl::FullyEncoded), pairing.token()),
                                   m_clock.wallTime()};
    co_await writeKeychain(std::move(record), replaceExisting);
    removeLegacyFile();
}

QCoro::Task<std::optional<MacDesktopPairingRecord>> MacPairingPersistence::readKeychain()
{
    // The Secret Service keeps no per-application access list, so unlike a keychain that lists the
    // applications trusted with an item there is no list to verify before reading: any program of
    // this user's unlocked session could read the item too.
    std::optional<QByteArray> data;
    try {
        data = co_await m_keychain.read(m_locations.boundItem);
    } catch (const KeychainError&) {
        // Unlike a keychain that is always there, a Secret Service can be missing or locked; a
        // pairing that cannot be read is unknown, not absent, so the caller must not act as if
        // there were none.
        removeLegacyDefault();
        throw;
    }
    removeLegacyDefault();
    if (!data)
        co_return std::nullopt;
    co_return MacDesktopPairingRecord::decode(*data, MacDesktopPairingRecord::Form::keychain);
}

QCoro::Task<> MacPairingPersistence::writeKeychain(MacDesktopPairingRecord record, bool replaceExisting)
{
    // The Secret Service has no add that refuses an existing item: look first. Another program
    // adding the item between the two steps would see it replaced.
    if (!replaceExisting) {
        const bool exists = co_await m_keychain.contains(m_locations.boundItem);
        if (exists)
            throw KeychainError(KeychainError::duplicateItem);
    }
    // As for reading, there is no access list to make for the item or to check on one it replaces.
    co_await m_keychain.write(m_locations.boundItem, record.encodeForKeychain());
}

QCoro::Task<> MacPairingPersistence::clearKeychain()
{
    std::optional<KeychainError> legacyFailure;
    try {
        co_await m_keychain.remove(m_locations.legacyItem);
    } catch (const KeychainError& error) {
        legacyFailure = error;
    }
    co_await m_keychain.remove(m_locations.boundItem);
    if (legacyFailure)
        throw *legacyFailure;
}

QCoro::Task<bool> MacPairingPersistence::exists(KeychainItem item)
{
    try {
        co_return co_await m_keychain.contains(std::move(item));
    } catch (const KeychainError&) {
        co_return false;
    }
}

void MacPairingPersistence::removeLegacyFile() const
{
    removeOwnedFile(m_locations.legacyFile);  // a failure is tried again at the next load or save
}

void MacPairingPersistence::removeLegacyDefault() const
{
    m_defaults.remove(LegacyBaseURLKey);
}
