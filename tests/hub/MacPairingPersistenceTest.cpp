#include "hub/MacPairingPersistence.h"

#include "platform/SecretServiceKeychain.h"
#include "platform/UserDefaults.h"
#include "support/FakeKeychain.h"
#include "support/ManualClock.h"
#include "support/SecretServiceCheck.h"
#include "support/TaskRunner.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString legacyDefault = u"hub.baseURL"_s;

Pairing pairing(const char* token, const char* address = "https://hub.tail.ts.net")
{
    return Pairing(QString::fromUtf8(address), QString::fromUtf8(token));
}

// The keychain status a task failed with; none when it succeeded.
template <typename T>
std::optional<int> keychainFailure(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const KeychainError& error) {
        return error.status();
    }
    return std::nullopt;
}

class MacPairingPersistenceTest : public ::testing::Test {
public:
    MacPairingPersistenceTest()
        : m_defaults(m_folder.filePath(u"defaults.ini"_s)), m_store(m_keychain, m_defaults, m_clock, locations())
    {
    }

    PairingStoreLocations locations() const
    {
        PairingStoreLocations where;
        where.legacyFile = m_folder.filePath(u"Corvane/pairing.json"_s);
        return where;
    }
    const KeychainItem& bound() const { return m_locations.boundItem; }
    const KeychainItem& legacy() const { return m_locations.legacyItem; }

    // All three retired stores in place.
    void plantRetiredStores()
    {
        QDir(m_folder.path()).mkpath(u"Corvane"_s);
        QFile file(m_locations.legacyFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"url":"https://old.tail.ts.net","token":"old"})");
        file.close();
        m_defaults.setString(legacyDefault, u"https://old.tail.ts.net"_s);
        m_keychain.put(legacy(), "old");
    }
    bool legacyFileExists() const { return QFile::exists(m_locations.legacyFile); }

    std::optional<Pairing> load() { return runTask(m_store.load()); }
    bool hasSavedPairing() { return runTask(m_store.hasSavedPairing()); }
    QJsonObject storedRecord() const
    {
        return QJsonDocument::fromJson(m_keychain.secret(bound()).value_or(QByteArray())).object();
    }

    QTemporaryDir m_folder;
    PairingStoreLocations m_locations = locations();
    FakeKeychain m_keychain;
    UserDefaults m_defaults;
    ManualClock m_clock;
    MacPairingPersistence m_store;
};

}  // namespace

TEST_F(MacPairingPersistenceTest, storesTheRecordInTheBoundItemAndLoadsItBack)
{
    m_clock.setWallSeconds(978'307'200.0 + 725'846'400.5);

    runTask(m_store.store(Pairing(u" https://hub.tail.ts.net/ "_s, u" tok "_s)));

    const QJsonObject expected{{u"baseURL"_s, u"https://hub.tail.ts.net"_s}, {u"token"_s, u"tok"_s},
                               {u"savedAt"_s, 725'846'400.5}};
    EXPECT_EQ(storedRecord(), expected);
    EXPECT_EQ(bound(), (KeychainItem{u"com.cvqk93.corvane.mac.personal"_s, u"bound-hub-pairing-com.cvqk93.corvane.mac"_s}));
    EXPECT_EQ(load(), pairing("tok"));
    EXPECT_TRUE(hasSavedPairing());
}

TEST_F(MacPairingPersistenceTest, storeReplacesWhileTheBootstrapSaveRefusesAnExistingRecord)
{
    runTask(m_store.store(pairing("first")));

    try {
        runTask(m_store.storeBootstrap(pairing("second")));
        ADD_FAILURE() << "a bootstrap save replaced the stored pairing";
    } catch (const KeychainError& error) {
        EXPECT_EQ(error.status(), -25299);
        EXPECT_EQ(error.localizedDescription(), u"Keychain save failed -25299"_s);
    }
    EXPECT_EQ(load(), pairing("first"));

    runTask(m_store.store(pairing("third")));
    EXPECT_EQ(load(), pairing("third"));
}

TEST_F(MacPairingPersistenceTest, aSuccessfulSaveRetiresTheOlderStores)
{
    plantRetiredStores();
    runTask(m_store.store(pairing("tok")));
    EXPECT_FALSE(legacyFileExists());
    EXPECT_FALSE(m_defaults.contains(legacyDefault));
    EXPECT_FALSE(m_keychain.holds(legacy()));

    runTask(m_store.forget());
    plantRetiredStores();
    runTask(m_store.storeBootstrap(pairing("tok")));
    EXPECT_FALSE(legacyFileExists());
    EXPECT_FALSE(m_defaults.contains(legacyDefault));
    EXPECT_TRUE(m_keychain.holds(legacy()));  // only a user's own pairing retires the old item
    EXPECT_EQ(load(), pairing("tok"));
}

TEST_F(MacPairingPersistenceTest, aFailedSaveChangesNothing)
{
    plantRetiredStores();
    m_keychain.setUnavailable(-25291);

    EXPECT_EQ(keychainFailure(m_store.store(pairing("tok"))), -25291);
    EXPECT_EQ(keychainFailure(m_store.storeBootstrap(pairing("tok"))), -25291);

    EXPECT_TRUE(legacyFileExists());
    EXPECT_TRUE(m_defaults.contains(legacyDefault));
    EXPECT_TRUE(m_keychain.holds(legacy()));
    EXPECT_FALSE(m_keychain.holds(bound()));
}

// A keychain that cannot be read leaves the pairing unknown: load says so instead of answering
// none, and the stored record stays where it is.
TEST_F(MacPairingPersistenceTest, loadRetiresFileAndDefaultAndTellsAKeychainThatCannotBeRead)
{
    plantRetiredStores();
    m_keychain.put(bound(), MacDesktopPairingRecord{pairing("tok"), std::nullopt}.encodeForKeychain());
    m_keychain.setUnavailable(-25291);

    EXPECT_EQ(keychainFailure(m_store.load()), -25291);

    EXPECT_FALSE(legacyFileExists());
    EXPECT_FALSE(m_defaults.contains(legacyDefault));
    EXPECT_TRUE(m_keychain.holds(legacy()));
    EXPECT_TRUE(m_keychain.holds(bound()));
    EXPECT_FALSE(hasSavedPairing());  // the keychain cannot tell
}

TEST_F(MacPairingPersistenceTest, loadGivesOnlyARecordThatDecodesWhileAnyStoredItemCounts)
{
    struct Case {
        const char* name;
        QByteArray record;
        std::optional<Pairing> loaded;
    };
    const Case cases[] = {
        {"savedAtMissing", R"({"baseURL":"https://hub.tail.ts.net","token":"tok"})", pairing("tok")},
        {"savedAtNull", R"({"baseURL":"https://hub.tail.ts.net","token":"tok","savedAt":null})", pairing("tok")},
        {"savedAtText", R"({"baseURL":"https://hub.tail.ts.net","token":"tok","savedAt":"now"})", std::nullopt},
        {"fileForm", R"({"url":"https://hub.tail.ts.net","token":"tok"})", std::nullopt},
        {"plainHttpToAnotherMachine", R"({"baseURL":"http://hub.tail.ts.net","token":"tok"})", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_keychain.put(bound(), c.record);
        EXPECT_EQ(load(), c.loaded);
        EXPECT_TRUE(hasSavedPairing());
    }
}

TEST_F(MacPairingPersistenceTest, theRetiredItemCountsAsSavedButIsNeverRead)
{
    EXPECT_FALSE(hasSavedPairing());
    m_keychain.put(legacy(), "old");

    EXPECT_TRUE(hasSavedPairing());
    EXPECT_EQ(load(), std::nullopt);
    runTask(m_store.store(pairing("tok")));
    runTask(m_store.forget());

    const QString legacyKey = legacy().service + u'/' + legacy().account;
    for (const QString& call : m_keychain.calls())
        EXPECT_NE(call, u"read "_s + legacyKey);
}

TEST_F(MacPairingPersistenceTest, forgetRemovesAllFourStores)
{
    EXPECT_EQ(keychainFailure(m_store.forget()), std::nullopt);  // nothing anywhere is fine

    runTask(m_store.store(pairing("tok")));
    plantRetiredStores();
    runTask(m_store.forget());

    EXPECT_FALSE(legacyFileExists());
    EXPECT_FALSE(m_defaults.contains(legacyDefault));
    EXPECT_FALSE(m_keychain.holds(legacy()));
    EXPECT_FALSE(m_keychain.holds(bound()));
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_FALSE(hasSavedPairing());
}

TEST_F(MacPairingPersistenceTest, forgetReportsAnItemItCouldNotDelete)
{
    runTask(m_store.store(pairing("tok")));
    plantRetiredStores();
    m_keychain.failRemoving(legacy(), -25293);

    EXPECT_EQ(keychainFailure(m_store.forget()), -25293);
    EXPECT_FALSE(m_keychain.holds(bound()));  // deleted all the same
    EXPECT_FALSE(legacyFileExists());
    EXPECT_FALSE(m_defaults.contains(legacyDefault));

    runTask(m_store.store(pairing("tok")));  // the old item's failure does not stop a save
    m_keychain.failRemoving(bound(), -128);
    EXPECT_EQ(keychainFailure(m_store.forget()), -128);
    EXPECT_EQ(load(), pairing("tok"));
}

// Against the session's real Secret Service, under names of this test alone, so that a developer's
// own pairing is never touched.
TEST(MacPairingPersistenceInSecretService, storesLoadsAndErasesAPairing)
{
    REQUIRE_SECRET_SERVICE();
    const QTemporaryDir folder;
    const QString run = QUuid::createUuid().toString(QUuid::WithoutBraces);
    PairingStoreLocations where;
    where.boundItem.service = u"com.cvqk93.corvane.mac.test."_s + run;
    where.legacyItem.service = u"com.cvqk93.corvane.mac.test.legacy."_s + run;
    where.legacyFile = folder.filePath(u"pairing.json"_s);
    SecretServiceKeychain keychain;
    UserDefaults defaults(folder.filePath(u"defaults.ini"_s));
    ManualClock clock;
    MacPairingPersistence store(keychain, defaults, clock, where);

    EXPECT_EQ(runTask(store.load()), std::nullopt);
    EXPECT_FALSE(runTask(store.hasSavedPairing()));

    runTask(store.store(pairing("first")));
    EXPECT_EQ(runTask(store.load()), pairing("first"));
    EXPECT_TRUE(runTask(store.hasSavedPairing()));
    EXPECT_EQ(keychainFailure(store.storeBootstrap(pairing("second"))), -25299);
    EXPECT_EQ(runTask(store.load()), pairing("first"));

    runTask(store.forget());
    EXPECT_EQ(runTask(store.load()), std::nullopt);
    EXPECT_FALSE(runTask(store.hasSavedPairing()));
}
