/*
 * Maps a failure kind to the sentence the user reads and to the choice of offering another try.
 * Both are switches over the stored kind and ignore the status code, so a 404 and a 503 read the
 * same. Several kinds share a sentence, and kind() still tells them apart.
 */
#include "update/MacSelfUpdateError.h"

#include "platform/StringTable.h"
#include "update/UpdateOrigin.h"



QString MacSelfUpdateError::message() const
{
    switch (m_kind) {
    case Kind::httpStatus:
        return localized("The update couldn’t be downloaded right now.");
    case Kind::notPermitted:
        return localized("Updating isn’t available here.");
    case Kind::notWritable:
        return localized("Corvane can’t replace itself in this folder. Move Corvane to ~/.local/opt, or download "
                         "the update from the website.");
    case Kind::offline:
        return localized("The download didn’t finish. Check your connection and try again.");
    case Kind::redirectRefused:
        // The space that ends the first piece is part of the text: a translation that drops it
        // runs the domain into the words.
        return localized("The download address wasn’t on ") + UpdateOrigin::current().webDomain +
               localized(", so it was refused.");
    case Kind::sizeMismatch:
    case Kind::checksumMismatch:
        return localized("The download didn’t match the expected file and was discarded.");
    case Kind::extractionFailed:
    case Kind::unexpectedContents:
        return localized("The download didn’t contain a Corvane app and was discarded.");
    case Kind::signatureInvalid:
    case Kind::teamMismatch:
    case Kind::gatekeeperRejected:
        return localized("The downloaded app isn’t signed by Corvane and was discarded.");
    case Kind::bundleMismatch:
        return localized("The downloaded app isn’t Corvane and was discarded.");
    case Kind::downgrade:
        return localized("The downloaded app isn’t newer than this one and was discarded.");
    case Kind::installFailed:
        return localized("The update couldn’t be installed. This version is unchanged.");
    case Kind::cancelled:
        return localized("The update was cancelled.");
    }
    // Reached just for a value outside the enumeration, which gives a null string.
    return {};
}

bool MacSelfUpdateError::offersTryAgain() const
{
    switch (m_kind) {
    case Kind::httpStatus:
    case Kind::offline:
    case Kind::sizeMismatch:
    case Kind::checksumMismatch:
    case Kind::extractionFailed:
    case Kind::cancelled:
        return true;
    // A kind added later is not retryable until it is listed above.
    default:
        return false;
    }
}

const char* MacSelfUpdateError::what() const noexcept
{
    // A literal, so nothing here can throw.
    return "self-update failed";
}
