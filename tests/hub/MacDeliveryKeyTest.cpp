#include "hub/MacDeliveryKey.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

TEST(MacDeliveryKey, isFreshLowercaseHexWithItsDigest)
{
    const MacDeliveryKey first;
    const MacDeliveryKey second;
    const QRegularExpression hex32(u"^[0-9a-f]{32}$"_s);
    EXPECT_TRUE(hex32.match(first.value()).hasMatch()) << first.value().toStdString();
    EXPECT_TRUE(hex32.match(second.value()).hasMatch());
    EXPECT_NE(first.value(), second.value());

    const QByteArray digest = QCryptographicHash::hash(first.value().toLatin1(), QCryptographicHash::Sha256).toHex();
    EXPECT_EQ(first.keySha256Hex(), QString::fromLatin1(digest));
    EXPECT_EQ(first.keySha256Hex().size(), 64);
}

TEST(MacDeliveryKey, receiptNamesItOnlyWithTheExactDigest)
{
    const MacDeliveryKey key;
    const QString digest = key.keySha256Hex();
    QString oneCharOff = digest;
    oneCharOff[10] = oneCharOff[10] == u'0' ? u'1' : u'0';
    const struct {
        const char* name;
        std::optional<QString> keySha256;
        bool named;
    } cases[] = {
        {"exact", digest, true},
        {"oneCharacterOff", oneCharOff, false},
        {"upperCase", digest.toUpper(), false},
        {"truncated", digest.left(63), false},
        {"emptyFromNull", QString(), false},
        {"absent", std::nullopt, false},
        {"otherKey", MacDeliveryKey().keySha256Hex(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key.isNamedBy(c.keySha256), c.named);
    }
}

TEST(MacDeliveryKey, flagsOnlyTurnOnAndOneLookupWinsARace)
{
    MacDeliveryKey key;
    EXPECT_FALSE(key.uploadStarted());
    key.markUploadStarted();
    key.markUploadStarted();
    EXPECT_TRUE(key.uploadStarted());

    std::atomic<int> winners = 0;
    std::vector<std::thread> racers;
    for (int i = 0; i < 8; ++i)
        racers.emplace_back([&] { winners += key.claimLookup() ? 1 : 0; });
    for (std::thread& racer : racers)
        racer.join();
    EXPECT_EQ(winners, 1);
    EXPECT_TRUE(key.lookedUp());
    EXPECT_FALSE(key.claimLookup());
}
