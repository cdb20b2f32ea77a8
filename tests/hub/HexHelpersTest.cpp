#include "hub/HexHelpers.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(HexHelpers, digestBytesAreTwoLowercaseDigitsEach)
{
    const QByteArray digest = QCryptographicHash::hash("abc", QCryptographicHash::Sha256);
    const QStringList pieces = sha256HexBytes(digest);
    ASSERT_EQ(pieces.size(), 32);
    EXPECT_EQ(pieces.join(QString()), u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);
    EXPECT_EQ(sha256HexBytes(QByteArray::fromHex("000fa0ff")), (QStringList{u"00"_s, u"0f"_s, u"a0"_s, u"ff"_s}));
}

TEST(HexHelpers, nonLowercaseHexIsAnyOtherByte)
{
    struct Case {
        const char* name;
        QString text;
        bool expected;
    };
    const Case cases[] = {
        {"empty", QString(), false},
        {"allDigits", u"0123456789abcdef"_s, false},
        {"upperCase", u"ABCDEF"_s, true},
        {"oneUpperCase", u"abcdeF"_s, true},
        {"space", u"ab cd"_s, true},
        {"beyondF", u"abcg"_s, true},
        {"nonAscii", u"ab\u00E9"_s, true},
        {"fullWidthDigit", u"\uFF10"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(containsNonLowercaseHex(c.text), c.expected);
    }
}
