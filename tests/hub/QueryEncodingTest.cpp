#include "hub/QueryEncoding.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(QueryEncoding, keepsAlphanumericsOfEveryScriptAndFourMarks)
{
    struct Case {
        const char* name;
        QString value;
        std::optional<QString> encoded;
    };
    const Case cases[] = {
        {"unreserved", u"Az09-._~"_s, u"Az09-._~"_s},
        {"spaceAndSlash", u"my mac/1"_s, u"my%20mac%2F1"_s},
        {"queryCharacters", u"a&b=c?d#e+f%"_s, u"a%26b%3Dc%3Fd%23e%2Bf%25"_s},
        {"lettersAndMarks", u"é日本\u0301٣"_s, u"é日本\u0301٣"_s},
        {"emojiAsUtf8", u"😀"_s, u"%F0%9F%98%80"_s},
        {"dots", u"../x"_s, u"..%2Fx"_s},
        {"empty", QString(), QString()},
        {"loneSurrogate", u"a"_s + QChar(0xDC00), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(percentEncodedQueryValue(c.value), c.encoded);
    }
}
