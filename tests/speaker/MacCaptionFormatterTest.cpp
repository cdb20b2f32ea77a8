/*
 * Checks the functions that turn a spoken piece into the text of a caption line, mostly through
 * tables of input and expected output. The formatter joins spelled-out terms and key chords,
 * tidies punctuation and spaces, settles the first word's capital, and marks text that stops in
 * mid-sentence. The helpers for key names, sentence ends and first words are also tested by
 * themselves, since their edge cases are hard to tell apart in a whole sentence. The functions
 * take their whole input as arguments, so the cases need no fixture.
 */
#include "speaker/MacCaptionFormatter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using MacCaptionFormatter::Formatted;

TEST(MacCaptionFormatter, formatsSpokenPieces)
{
    // `continuing` says that the piece carries on from earlier speech: a lower-case start then
    // gets an ellipsis in front and keeps its case, while a capital start is left alone.
    // `unterminated` is expected wherever the text does not end a sentence, even if no text is
    // left to show.
    struct Case {
        const char* name;
        QString spoken;
        bool continuing;
        Formatted shown;
    };
    // Rules meet in these rows. A chord is written only if it ends in a known key, so "control
    // plus f5" becomes "Ctrl+F5" but f13 leaves the words as they were. It takes in two further
    // parts at most, which leaves "plus k" in words after three modifiers. Marks depend on their
    // place: ": ." keeps the colon inside a sentence and the full stop at its end. A lone comma
    // gives no text yet counts as unterminated, while blank input does not.
    const Case cases[] = {
        {"termThenCommandWordStaysLower", u"pie test passed"_s, false, {u"pytest passed…"_s, true}},
        {"termsIgnoreCase", u"run W S L two now."_s, false, {u"Run WSL2 now."_s, false}},
        {"termAlone", u"w s l"_s, false, {u"WSL…"_s, true}},
        {"allTerms", u"P C M sixteen, jason L, soo doo, tee mux, F control, V env, N P M, C W D, P H I."_s, false,
         {u"PCM16, JSONL, sudo, tmux, fcntl, venv, npm, cwd, PHI."_s, false}},
        {"chord", u"press control plus c."_s, false, {u"Press Ctrl+C."_s, false}},
        {"chordWithFunctionKey", u"Control plus f5"_s, false, {u"Ctrl+F5…"_s, true}},
        {"chordWithoutAKeyName", u"control plus f13"_s, false, {u"Control plus f13…"_s, true}},
        {"chordWithOneModifier", u"control plus shift plus k"_s, false, {u"Ctrl+Shift+K…"_s, true}},
        {"chordGainsTwoPartsAtMost", u"control plus option plus shift plus k"_s, false,
         {u"Ctrl+Option+Shift plus k…"_s, true}},
        {"dotsBecomeAnEllipsis", u"wait... what"_s, false, {u"Wait… what…"_s, true}},
        {"looseAndDoubledMarks", u"so , then ,, done ."_s, false, {u"So, then, done."_s, false}},
        {"colonDotInside", u"note: . next"_s, false, {u"Note: next…"_s, true}},
        {"colonDotAtTheEnd", u"see: ."_s, false, {u"See."_s, false}},
        {"commaDot", u"a, ."_s, false, {u"A."_s, false}},
        {"doubleDotAfterADigitStays", u"version 1.. 2"_s, false, {u"Version 1.. 2…"_s, true}},
        {"doubleDotAfterAWord", u"end.. now"_s, false, {u"End. now…"_s, true}},
        {"commandWord", u"git status"_s, false, {u"git status…"_s, true}},
        {"innerCapital", u"iPhone works."_s, false, {u"iPhone works."_s, false}},
        {"technicalWord", u"foo_bar is set."_s, false, {u"foo_bar is set."_s, false}},
        {"firstGraphemeUpperCasedWhole", u"ß ok."_s, false, {u"SS ok."_s, false}},
        {"continuingLowerCase", u"and then it stopped"_s, true, {u"…and then it stopped…"_s, true}},
        {"continuingCapital", u"Then it stopped."_s, true, {u"Then it stopped."_s, false}},
        {"openBracket", u"He said (maybe"_s, false, {u"He said (maybe…"_s, true}},
        {"closingQuoteEndsASentence", u"“Done.”"_s, false, {u"“Done.”"_s, false}},
        {"commaSemicolonDropped", u"ok, ;"_s, false, {u"Ok…"_s, true}},
        {"onlyAComma", u","_s, false, {QString(), true}},
        {"empty", QString(), false, {QString(), false}},
        {"blank", u"   "_s, false, {QString(), false}},
        {"lineBreaksAreSpaces", u" two\n\nlines\t here "_s, false, {u"Two lines here…"_s, true}},
    };
    for (const Case& c : cases) {
        // Names the row in any failure message, since all rows share the same two checks.
        SCOPED_TRACE(c.name);
        const Formatted shown = MacCaptionFormatter::format(c.spoken, c.continuing);
        EXPECT_EQ(shown.displayText, c.shown.displayText);
        EXPECT_EQ(shown.unterminated, c.shown.unterminated);
    }
}

TEST(MacCaptionFormatter, namesKeys)
{
    // `written` holds no value when the token is not a key, which is different from an empty name.
    // That is what lets a chord tell a key from an ordinary word.
    struct Case {
        const char* name;
        QString token;
        std::optional<QString> written;
    };
    // Function keys run from 1 to 12 and are written from the number, so "f01" becomes "F1". A
    // number too large for an integer must be refused rather than wrap round into the range, and
    // "f+1" is refused although number parsers often accept a sign. A single letter has to be
    // ASCII.
    const Case cases[] = {
        {"letter", u"c"_s, u"C"_s},          {"digit", u"7"_s, u"7"_s},
        {"tableIgnoresCase", u"ESC"_s, u"Esc"_s}, {"end", u"end"_s, u"End"_s},
        {"functionKey", u"f12"_s, u"F12"_s}, {"functionKeyWithZeros", u"f01"_s, u"F1"_s},
        {"functionKeyTooHigh", u"f13"_s, std::nullopt}, {"functionKeyZero", u"f0"_s, std::nullopt},
        {"hugeNumber", u"f99999999999999999999999"_s, std::nullopt}, {"signedNumber", u"f+1"_s, std::nullopt},
        {"unknownWord", u"banana"_s, std::nullopt}, {"nonAsciiLetter", u"é"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacCaptionFormatter::keyName(c.token), c.written);
    }
}

TEST(MacCaptionFormatter, endsSentencesPastClosingMarks)
{
    // Trailing spaces, closing quotes and closing brackets are passed over first, and the
    // character before them decides. In "(Really?)]}" three brackets are skipped to reach the
    // question mark.
    EXPECT_TRUE(MacCaptionFormatter::endsSentence(u"Done.  "_s));
    EXPECT_TRUE(MacCaptionFormatter::endsSentence(u"(Really?)]}"_s));
    // The full-width full stop and the corner bracket of Japanese text follow the same rule.
    EXPECT_TRUE(MacCaptionFormatter::endsSentence(u"終わり。」"_s));
    EXPECT_TRUE(MacCaptionFormatter::endsSentence(u"Listen:"_s));
    // Nothing is left once the closing marks are skipped, so there is no sentence to end; the
    // empty string below gives the same answer.
    EXPECT_FALSE(MacCaptionFormatter::endsSentence(u"”)"_s));
    EXPECT_FALSE(MacCaptionFormatter::endsSentence(u"not yet,"_s));
    EXPECT_FALSE(MacCaptionFormatter::endsSentence(QString()));
}

TEST(MacCaptionFormatter, capitalisesOnlyPlainFirstWords)
{
    EXPECT_EQ(MacCaptionFormatter::capitalizingFirstWord(u"hello, world"_s), u"Hello, world"_s);
    // The first letter is an e followed by a combining accent. The two count as one character, so
    // the capital must keep its accent.
    EXPECT_EQ(MacCaptionFormatter::capitalizingFirstWord(u"e\u0301t\u00E9 ok"_s), u"E\u0301t\u00E9 ok"_s);
    // A digit, an @ or a slash inside the first word marks it as a name or a path, where a changed
    // letter could change the meaning, so it stays as spoken.
    EXPECT_EQ(MacCaptionFormatter::capitalizingFirstWord(u"z5watch runs"_s), u"z5watch runs"_s);
    EXPECT_EQ(MacCaptionFormatter::capitalizingFirstWord(u"me@home"_s), u"me@home"_s);
    EXPECT_EQ(MacCaptionFormatter::capitalizingFirstWord(u"a/b"_s), u"a/b"_s);
    EXPECT_EQ(MacCaptionFormatter::capitalizingFirstWord(u"v2 is out"_s), u"v2 is out"_s);
    // The word begins with the name of a command, which would stay in lower case, but the whole
    // word has to match for that.
    EXPECT_EQ(MacCaptionFormatter::capitalizingFirstWord(u"bashful"_s), u"Bashful"_s) << "commands match exactly";
    EXPECT_EQ(MacCaptionFormatter::capitalizingFirstWord(u"1st"_s), u"1st"_s);
}

}  // namespace
