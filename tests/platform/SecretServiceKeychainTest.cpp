#include "platform/SecretServiceKeychain.h"

#include "support/SecretServiceCheck.h"
#include "support/TaskRunner.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An item of this test alone, so a developer's own secrets are never touched.
KeychainItem testItem()
{
    return {u"com.cvqk93.corvane.mac.test."_s + QUuid::createUuid().toString(QUuid::WithoutBraces),
            u"secret-service-keychain"_s};
}

}  // namespace

TEST(SecretServiceKeychain, writesReplacesReadsAndRemovesAnItem)
{
    REQUIRE_SECRET_SERVICE();
    SecretServiceKeychain keychain;
    const KeychainItem item = testItem();
    const KeychainItem sibling{item.service, u"other-account"_s};
    static constexpr char raw[] = "\x00\xff{\"token\":\"\xc3\xa9\"}\n";  // not text: a NUL, a byte never in UTF-8
    const QByteArray binary(raw, sizeof raw - 1);

    EXPECT_EQ(runTask(keychain.read(item)), std::nullopt);
    EXPECT_FALSE(runTask(keychain.contains(item)));
    runTask(keychain.remove(item));  // nothing to remove is fine

    runTask(keychain.write(item, "first"));
    runTask(keychain.write(sibling, "sibling"));
    EXPECT_EQ(runTask(keychain.read(item)), QByteArray("first"));
    runTask(keychain.write(item, binary));
    EXPECT_EQ(runTask(keychain.read(item)), binary);
    EXPECT_TRUE(runTask(keychain.contains(item)));

    runTask(keychain.remove(item));
    EXPECT_EQ(runTask(keychain.read(item)), std::nullopt);
    EXPECT_FALSE(runTask(keychain.contains(item)));
    EXPECT_EQ(runTask(keychain.read(sibling)), QByteArray("sibling"));
    runTask(keychain.remove(sibling));
}
