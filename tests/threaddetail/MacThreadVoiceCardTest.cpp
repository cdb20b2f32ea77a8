/*
 * Gives voice drafts to the card through setVoice and checks which of its parts are shown, what
 * they say and which signals the user's actions emit. The card takes its time from a function
 * passed at construction, here one that returns a fixed instant, so countdown readings are exact.
 * Buttons and taps only emit requests; the drafts change when the test, standing in for the
 * holder, calls setVoice again.
 */
#include "ThreadRowsHarness.h"

#include "contentviews/MacSelectableText.h"
#include "design/MacButton.h"
#include "talkviews/MacCooldownProgressBar.h"
#include "threaddetail/MacThreadVoiceCard.h"

#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QDateTime Now = QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC);

// Without text the draft is still being written down, and the card shows its writing row in place
// of the draft. The total of 3 starts no countdown by itself: that takes an end time, which the
// tests set in ends.
VoiceDraft draft(std::optional<QString> text)
{
    VoiceDraft voice;
    voice.text = std::move(text);
    voice.cooldownTotal = 3;
    return voice;
}

}  // namespace

// The card follows the draft the model publishes; the countdown reads the injected clock.
TEST(MacThreadVoiceCard, eachDraftStateShowsItsLines)
{
    struct Case {
        const char* name;
        VoiceDraft voice;
        bool writing, countdown, paused;
        QString warning;  // the warning's identifier, or empty
        QString send;
    };
    VoiceDraft counting = draft(u"run the tests"_s);
    counting.ends = Now.addMSecs(1200);
    VoiceDraft paused = draft(u"run the tests"_s);
    paused.countdownPaused = true;
    // Both flags are set to prove precedence: the card has one warning line, and the tripwire's
    // identifier must win over the uncertain one.
    VoiceDraft bothWarnings = draft(u"rm -rf build"_s);
    bothWarnings.tripwireRisky = true;
    bothWarnings.uncertain = true;
    VoiceDraft uncertain = draft(u"run the tests"_s);
    uncertain.uncertain = true;
    VoiceDraft risky = draft(u"push to main"_s);
    risky.risky = true;
    const Case cases[] = {
        {"writingDown", draft(std::nullopt), true, false, false, {}, u"Send"_s},
        {"countingDown", counting, false, true, false, {}, u"Send now"_s},
        {"paused", paused, false, false, true, {}, u"Send"_s},
        {"plain", draft(u"run the tests"_s), false, false, false, {}, u"Send"_s},
        {"tripwireWinsOverUncertain", bothWarnings, false, false, false, u"voice-risky"_s, u"Send"_s},
        {"uncertain", uncertain, false, false, false, u"voice-uncertain"_s, u"Send"_s},
        // The hub's risky flag is confirmed by a manual send: the user is told to check it.
        {"riskyAlone", risky, false, false, false, u"voice-risky"_s, u"Send"_s},
    };
    // One card takes all the cases in turn, so each must also undo the one before. Going from
    // countingDown to paused, for instance, has to hide the cooldown bar, show the paused note and
    // turn "Send now" back into "Send".
    MacThreadVoiceCard card(draft(std::nullopt), u"Codex on studio"_s, [] { return Now; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card.setVoice(c.voice);
        EXPECT_EQ(shown(card.writingRow()), c.writing);
        EXPECT_EQ(shown(card.draftContent()), !c.writing);
        EXPECT_EQ(shown(card.cooldownBar()), c.countdown);
        EXPECT_EQ(shown(card.pausedNote()), c.paused);
        EXPECT_EQ(shown(card.warningLine()), !c.warning.isEmpty());
        // The identifier is compared only while a warning is shown; what a hidden line is called
        // is left open.
        if (!c.warning.isEmpty()) {
            EXPECT_EQ(card.warningLine()->objectName(), c.warning);
        }
        EXPECT_EQ(card.sendButton()->text(), c.send);
        // The writing case holds no text, and dereferencing its empty optional would be undefined
        // behaviour.
        if (!c.writing) {
            EXPECT_EQ(card.transcript()->text().plainText(), *c.voice.text);
        }
    }
    EXPECT_EQ(card.destinationText()->text(), u"You said, to Codex on studio"_s);
    card.setVoice(counting);
    // The draft ends 1200 ms after the fixed Now, so 1.2 seconds remain however long the test
    // itself takes.
    EXPECT_EQ(card.cooldownBar()->reading().remaining, 1.2);
    EXPECT_EQ(card.cooldownBar()->reading().line, u"Sending in 1.2s…"_s);
}

TEST(MacThreadVoiceCard, aTapOnTheTranscriptPausesOnlyARunningCountdown)
{
    MacThreadVoiceCard card(draft(u"run the tests"_s), u"Codex"_s, [] { return Now; });
    QSignalSpy pause(&card, &MacThreadVoiceCard::pauseRequested);
    // Press and release land on the same point, which makes a tap and not a drag. sendEvent
    // delivers them before it returns, so the spy can be read straight afterwards with no event
    // loop turn.
    const auto tap = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton, {}, {});
        QCoreApplication::sendEvent(card.transcript(), &press);
        QCoreApplication::sendEvent(card.transcript(), &release);
    };
    tap();
    // This draft has no end time, so nothing is running and the tap must ask for nothing.
    EXPECT_EQ(pause.count(), 0);
    VoiceDraft counting = draft(u"run the tests"_s);
    counting.ends = Now.addSecs(2);
    card.setVoice(counting);
    tap();
    EXPECT_EQ(pause.count(), 1);
}

TEST(MacThreadVoiceCard, everyButtonAsksTheHolder)
{
    MacThreadVoiceCard card(draft(u"run the tests"_s), u"Codex"_s, [] { return Now; });
    QSignalSpy send(&card, &MacThreadVoiceCard::sendRequested);
    QSignalSpy cancel(&card, &MacThreadVoiceCard::cancelRequested);
    QSignalSpy edit(&card, &MacThreadVoiceCard::editRequested);
    QSignalSpy more(&card, &MacThreadVoiceCard::continueRequested);
    card.sendButton()->click();
    card.cancelButton()->click();
    card.editButton()->click();
    card.continueButton()->click();
    // Moves the card into its writing state, which has a cancel button of its own.
    card.setVoice(draft(std::nullopt));
    card.writingCancelButton()->click();
    EXPECT_EQ(send.count(), 1);
    // Two, because the draft's cancel button and the writing row's both emit cancelRequested.
    EXPECT_EQ(cancel.count(), 2);
    EXPECT_EQ(edit.count(), 1);
    EXPECT_EQ(more.count(), 1);
    EXPECT_EQ(card.continueButton()->accessibleName(), u"Add more"_s);
    EXPECT_EQ(card.writingCancelButton()->objectName(), u"voice-cancel"_s);
}
