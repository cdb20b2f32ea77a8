/*
 * Pins down what the user reads for the update errors, whether trying again is offered, and when
 * two errors count as equal. The texts are written out in full, so a change of wording has to be
 * made here as well. Several kinds share one sentence, which means that the text alone does not
 * tell them apart.
 */
#include "update/MacSelfUpdateError.h"

#include "update/UpdateOrigin.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(MacSelfUpdateError, everyCaseHasItsTextAndTryAgain)
{
    using Kind = MacSelfUpdateError::Kind;
    // Sentences used by more than one kind. Sharing a text does not mean sharing the rest:
    // extractionFailed and unexpectedContents both use noApp, but only the first offers another
    // try.
    const QString notMatched = u"The download didn’t match the expected file and was discarded."_s;
    const QString noApp = u"The download didn’t contain a Corvane app and was discarded."_s;
    const QString notSigned = u"The downloaded app isn’t signed by Corvane and was discarded."_s;
    struct Case {
        const char* name;
        MacSelfUpdateError error;
        QString text;
        bool tryAgain;
    };
    // The three HTTP rows differ in their status and expect the same text, so the number must not
    // reach the user. The redirectRefused row takes its domain from the current origin and so
    // holds for whichever origin is set.
    const Case cases[] = {
        {"http401", MacSelfUpdateError::httpStatus(401), u"The update couldn’t be downloaded right now."_s, true},
        {"http404", MacSelfUpdateError::httpStatus(404), u"The update couldn’t be downloaded right now."_s, true},
        {"http503", MacSelfUpdateError::httpStatus(503), u"The update couldn’t be downloaded right now."_s, true},
        {"notPermitted", MacSelfUpdateError(Kind::notPermitted), u"Updating isn’t available here."_s, false},
        {"notWritable", MacSelfUpdateError(Kind::notWritable),
         u"Corvane can’t replace itself in this folder. Move Corvane to ~/.local/opt, or download the update from the website."_s,
         false},
        {"offline", MacSelfUpdateError(Kind::offline), u"The download didn’t finish. Check your connection and try again."_s, true},
        {"redirectRefused", MacSelfUpdateError(Kind::redirectRefused),
         u"The download address wasn’t on "_s + UpdateOrigin::current().webDomain + u", so it was refused."_s, false},
        {"sizeMismatch", MacSelfUpdateError(Kind::sizeMismatch), notMatched, true},
        {"checksumMismatch", MacSelfUpdateError(Kind::checksumMismatch), notMatched, true},
        {"extractionFailed", MacSelfUpdateError(Kind::extractionFailed), noApp, true},
        {"unexpectedContents", MacSelfUpdateError(Kind::unexpectedContents), noApp, false},
        {"signatureInvalid", MacSelfUpdateError(Kind::signatureInvalid), notSigned, false},
        {"teamMismatch", MacSelfUpdateError(Kind::teamMismatch), notSigned, false},
        {"bundleMismatch", MacSelfUpdateError(Kind::bundleMismatch), u"The downloaded app isn’t Corvane and was discarded."_s, false},
        {"downgrade", MacSelfUpdateError(Kind::downgrade), u"The downloaded app isn’t newer than this one and was discarded."_s, false},
        {"gatekeeperRejected", MacSelfUpdateError(Kind::gatekeeperRejected), notSigned, false},
        {"installFailed", MacSelfUpdateError(Kind::installFailed), u"The update couldn’t be installed. This version is unchanged."_s, false},
        {"cancelled", MacSelfUpdateError(Kind::cancelled), u"The update was cancelled."_s, true},
    };
    // Both accessors must return the same sentence, so a caller may use either one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.message(), c.text);
        EXPECT_EQ(c.error.localizedDescription(), c.text);
        EXPECT_EQ(c.error.offersTryAgain(), c.tryAgain);
    }
    // The redirectRefused row reads the domain on both sides of its comparison and would still
    // match if it were empty, leaving a gap in the sentence. This line rules that out.
    EXPECT_FALSE(UpdateOrigin::current().webDomain.isEmpty());
}

TEST(MacSelfUpdateError, equalWhenTheCaseAndCodeAgree)
{
    using Kind = MacSelfUpdateError::Kind;
    // For HTTP errors the status is part of the value, so 404 and 500 differ although they read
    // the same to the user.
    EXPECT_NE(MacSelfUpdateError::httpStatus(404), MacSelfUpdateError::httpStatus(500));
    EXPECT_EQ(MacSelfUpdateError::httpStatus(404), MacSelfUpdateError::httpStatus(404));
    EXPECT_EQ(MacSelfUpdateError(Kind::cancelled), MacSelfUpdateError(Kind::cancelled));
    // These two also share their text, so equality has to go by the kind and not by the message.
    EXPECT_NE(MacSelfUpdateError(Kind::sizeMismatch), MacSelfUpdateError(Kind::checksumMismatch));
    // The 7 makes no difference for a kind other than httpStatus, so comparing with an error built
    // from the kind alone is enough.
    EXPECT_EQ(MacSelfUpdateError(Kind::offline, 7), MacSelfUpdateError(Kind::offline)) << "only httpStatus carries a code";
}

}  // namespace
