/*
 * Checks that the captions placeholder uses the trimmed voice name and falls back to Mirel when
 * only whitespace or a null string is given.
 */
#include "shell/VoicePresenceText.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(VoicePresenceText, placeholderNamesTheTrimmedVoiceOrThePersona)
{
    EXPECT_EQ(captionsPlaceholderText(u"Ada"_s), u"Captions appear here while Ada speaks"_s);
    EXPECT_EQ(captionsPlaceholderText(u" \tAda Lane\n"_s), u"Captions appear here while Ada Lane speaks"_s);
    EXPECT_EQ(captionsPlaceholderText(u"  "_s), u"Captions appear here while Mirel speaks"_s);
    EXPECT_EQ(captionsPlaceholderText(QString()), u"Captions appear here while Mirel speaks"_s);
    // A name that looks like a placeholder is shown as it is.
    EXPECT_EQ(captionsPlaceholderText(u"%1"_s), u"Captions appear here while %1 speaks"_s);
}
