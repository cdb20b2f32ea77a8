#include "hub/EscapedInvisibleScalar.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(EscapedInvisibleScalar, invisibleCodePointsBecomeEscapes)
{
    struct Case {
        const char* name;
        char32_t codePoint;
        QString shown;
    };
    const Case cases[] = {
        {"zeroWidthSpace", U'\u200B', u"\\u{200B}"_s},
        {"bell", U'\u0007', u"\\u{0007}"_s},
        {"tab", U'\t', u"\\u{0009}"_s},
        {"variationSelector", U'\U000E0100', u"\\u{E0100}"_s},
        {"softHyphen", U'\u00AD', u"\\u{00AD}"_s},
        {"lineFeed", U'\n', u"\n"_s},
        {"emoji", U'\U0001F600', u"😀"_s},
        {"letter", U'é', u"é"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escapedInvisibleScalar(c.codePoint), c.shown);
    }
}
