#pragma once

#include "hub/MacDesktopPairingRecord.h"
#include "hub/Pairing.h"
#include "platform/Keychain.h"
#include "platform/SettingsKey.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class Clock;
class UserDefaults;

// Where the pairing is kept and where the stores it replaced lie.
struct PairingStoreLocations {
    // The pairing record of this application.
    KeychainItem boundItem{QStringLiteral("com.cvqk93.corvane.mac.personal"),
                           QStringLiteral("bound-hub-pairing-com.cvqk93.corvane.mac")};
    // Where earlier versions kept the token; retired.
    KeychainItem legacyItem{QStringLiteral("com.cvqk93.corvane.mac"), QStringLiteral("hub-token")};
    // A plain pairing file in the application's data folder; retired.
    QString legacyFile = standardLegacyFile();

    static QString standardLegacyFile();  // ~/.local/share/Corvane/pairing.json
};

// Keeps the one pairing this computer uses to reach its hub, as a small JSON record in the user's
// keychain, and retires the older stores: they are only ever deleted, never read. Every operation
// goes to the keychain, the file system and the user defaults afresh; nothing is cached. The
// keychain, the defaults, the clock and the store itself must outlive every operation started.
class MacPairingPersistence final {
public:
    // Once held the hub's address; only ever removed.
    static constexpr SettingsKey LegacyBaseURLKey{u"hub.baseURL", u"MacPairingPersistence", u"none"};

    MacPairingPersistence(Keychain& keychain, UserDefaults& defaults, const Clock& clock,
                          PairingStoreLocations locations = {});

    // Removes the retired pairing file and the retired "hub.baseURL" default, then reads the
    // record. None when there is none or it cannot be decoded. Throws KeychainError when the
    // keychain cannot be read (no keychain service, or one that stays locked): then the pairing is
    // unknown, which is not the same as none.
    QCoro::Task<std::optional<Pairing>> load();
    // Whether the record or the retired keychain item exists, decodable or not; never fails.
    QCoro::Task<bool> hasSavedPairing();
    // Saves the pairing over any stored one, then retires the old keychain item and the default.
    // Throws PairingError or KeychainError; nothing is retired then.
    QCoro::Task<> store(Pairing pairing);
    // Saves the pairing only when none is stored (KeychainError duplicateItem otherwise), then
    // removes the retired default. The retired keychain item is left alone.
    QCoro::Task<> storeBootstrap(Pairing pairing);
    // Removes the retired default and file, then both keychain items. Throws KeychainError when the
    // record could not be deleted, or when the retired item could not (after deleting the record).
    QCoro::Task<> forget();

private:
    QCoro::Task<> save(Pairing pairing, bool replaceExisting);
    QCoro::Task<std::optional<MacDesktopPairingRecord>> readKeychain();
    QCoro::Task<> writeKeychain(MacDesktopPairingRecord record, bool replaceExisting);
    QCoro::Task<> clearKeychain();
    // False also when the keychain cannot tell.
    QCoro::Task<bool> exists(KeychainItem item);
    void removeLegacyFile() const;
    void removeLegacyDefault() const;

    Keychain& m_keychain;
    UserDefaults& m_defaults;
    const Clock& m_clock;
    PairingStoreLocations m_locations;
};
