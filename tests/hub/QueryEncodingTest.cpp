#include "hub/QueryEncoding.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(QueryEncoding, allowedSetStaysEverythingElseIsPercentEncoded)
{
    struct Case {
        const char* name;
        QString value;
        std::optional<QString> encoded;
    };
    const Case cases[] = {
        {"empty", QString(), QString()},
        {"asciiAlphanumerics", u"abcXYZ019"_s, u"abcXYZ019"_s},
        {"unreservedMarks", u"-._~"_s, u"-._~"_s},
        {"reservedAndSpace", u"a b&c=d/e?f#g+h"_s, u"a%20b%26c%3Dd%2Fe%3Ff%23g%2Bh"_s},
        {"percentSign", u"100%"_s, u"100%25"_s},
        {"otherAsciiPunctuation", u"!*'();:@$,[]"_s, u"%21%2A%27%28%29%3B%3A%40%24%2C%5B%5D"_s},
        {"lettersOfOtherScripts", u"m\u00fcnchen-\u65e5\u672c-\u0645\u0635\u0631"_s,
         u"m\u00fcnchen-\u65e5\u672c-\u0645\u0635\u0631"_s},
        {"combiningMarkStays", u"e\u0301"_s, u"e\u0301"_s},
        {"digitsOfOtherScripts", u"\u0663\u0664"_s, u"\u0663\u0664"_s},
        {"controlCharacter", u"a\u0007b"_s, u"a%07b"_s},
        {"symbolOutsideBmp", u"\U0001F600"_s, u"%F0%9F%98%80"_s},
        {"letterOutsideBmpStays", u"\U0001D400"_s, u"\U0001D400"_s},
        {"zeroWidthJoiner", u"\u200D"_s, u"%E2%80%8D"_s},
        {"loneHighSurrogate", QString(QChar(0xD800)), std::nullopt},
        {"loneLowSurrogate", u"a"_s + QChar(0xDC00), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(percentEncodedQueryValue(c.value), c.encoded);
    }
}
