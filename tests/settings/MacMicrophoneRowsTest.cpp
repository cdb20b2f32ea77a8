/*
 * Drives the microphone settings rows over a paired model whose voice is enrolled, and checks both
 * what the rows show and what reaches the local test hub. The permission text comes from a plain
 * number that the tests set. A deletion goes from the button to a confirmation sheet to a DELETE
 * request, and the model's state then decides which controls remain. Held replies let a test
 * change the pairing while a deletion is still under way.
 */
#include "settings/MacMicrophoneRows.h"

#include "SettingsRowsFixture.h"

#include "design/MacButton.h"
#include "design/MacTextLabel.h"
#include "shell/MacPageNotice.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class MacMicrophoneRowsTest : public SettingsRowsFixture {
protected:
    // Registered before a test starts the model, so enrolledRows() reads an enrolled voice unless
    // the test replaces the reply.
    MacMicrophoneRowsTest()
    {
        hub.on("GET", u"/v1/voiceprint"_s).reply(HubReply::json(QJsonObject{{u"enrolled"_s, true}}));
    }

    // Rows over a paired hub model whose voice is enrolled.
    MacMicrophoneRows& enrolledRows()
    {
        MacHubModel& hubModel = startPaired();
        runTask(hubModel.refreshVoiceprint());
        EXPECT_TRUE(hubModel.voiceprintEnrolled());
        return *place(new MacMicrophoneRows(&hubModel, issueSink(), [this] { return microphone; }));
    }
    qsizetype deletions() const { return hub.requests("DELETE", u"/v1/voiceprint"_s).size(); }

    // The rows get this through a lambda that captures the fixture, so a new value shows only once
    // the rows read it again, at a refresh.
    int microphone = 3;
};

TEST_F(MacMicrophoneRowsTest, sayWhereThePermissionStandsAsReadAtEachRefresh)
{
    struct Case {
        const char* name;
        int status;
        QString text;
    };
    // Statuses 1 and 2 share one text. A value outside 0 to 3, such as 7, gets the same text as 0,
    // not the one for granted access.
    const Case cases[] = {
        {"notDetermined", 0, u"Corvane asks for microphone access the first time you talk."_s},
        {"restricted", 1, u"Allow Corvane in System Settings → Privacy & Security → Microphone."_s},
        {"denied", 2, u"Allow Corvane in System Settings → Privacy & Security → Microphone."_s},
        {"authorized", 3, u"Microphone access is allowed."_s},
        {"unknownValue", 7, u"Corvane asks for microphone access the first time you talk."_s},
    };
    MacMicrophoneRows& rows = enrolledRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        microphone = c.status;
        rows.refresh();
        EXPECT_EQ(rows.permission()->text(), c.text);
    }
    // The microphone went away: the next refresh the hub causes reads it again.
    microphone = 3;
    rows.refresh();
    microphone = 0;
    // There is no refresh() here: losing the hub must itself make the rows read the new 0, or the
    // text for 3 would stay.
    loseHub();
    EXPECT_EQ(rows.permission()->text(), u"Corvane asks for microphone access the first time you talk."_s);
}

TEST_F(MacMicrophoneRowsTest, deletingAsksFirstThenDeletesOnce)
{
    hub.on("DELETE", u"/v1/voiceprint"_s).reply(HubReply::json(QJsonObject{{u"enrolled"_s, false}}));
    MacMicrophoneRows& rows = enrolledRows();
    ASSERT_TRUE(rows.deleteButton()->isVisibleTo(&rows));
    EXPECT_TRUE(rows.deleteButton()->isEnabled());
    EXPECT_EQ(rows.voiceprintNotice(), nullptr);

    rows.deleteButton()->click();
    ASSERT_TRUE(panel.sheet());
    EXPECT_EQ(panel.sheet()->title, u"Delete voice enrollment?"_s);
    EXPECT_EQ(panel.sheet()->message, u"Your hub will remove the enrolled voiceprint."_s);
    EXPECT_EQ(panel.sheet()->target, hubPairing().baseURL().toString());
    EXPECT_EQ(panel.sheet()->confirm, u"Delete enrollment"_s);
    EXPECT_TRUE(panel.sheet()->destructive);
    // The cancelled sheet comes first to show that the click alone sends nothing; the second,
    // confirmed one then brings the count to exactly 1.
    panel.cancelSheet();
    EXPECT_EQ(deletions(), 0);

    rows.deleteButton()->click();
    confirmSheet();
    ASSERT_TRUE(TestHub::spinUntil([&] { return !model->voiceprintEnrolled(); }));
    EXPECT_EQ(deletions(), 1);
    EXPECT_FALSE(rows.deleteButton()->isVisibleTo(&rows));
    EXPECT_TRUE(issues.isEmpty());
}

TEST_F(MacMicrophoneRowsTest, aRefusedDeletionSaysSoWhileItsPairingIsCurrent)
{
    hub.on("DELETE", u"/v1/voiceprint"_s).reply(HubReply::error(400, u"bad"_s, u"bad"_s));
    MacMicrophoneRows& rows = enrolledRows();
    rows.deleteButton()->click();
    confirmSheet();
    ASSERT_TRUE(TestHub::spinUntil([&] { return !issues.isEmpty(); }));
    EXPECT_EQ(issues, QStringList{u"Couldn’t delete voice enrollment"_s});
    EXPECT_TRUE(rows.deleteButton()->isEnabled());
}

TEST_F(MacMicrophoneRowsTest, aDeletionOvertakenByItsPairingOrReachabilitySaysNothing)
{
    // Held, so the failure arrives only at releaseHeld(), after the pairing has changed.
    hub.on("DELETE", u"/v1/voiceprint"_s).reply(HubReply::error(400, u"bad"_s, u"bad"_s).held());
    MacMicrophoneRows& rows = enrolledRows();

    // Failing after a re-pairing.
    rows.deleteButton()->click();
    confirmSheet();
    ASSERT_TRUE(hub.waitForHeld(1));
    EXPECT_FALSE(rows.deleteButton()->isEnabled()) << "while deleting";
    runTask(model->pair(hubPairing(u"token-2"_s)));
    hub.releaseHeld();
    // Waiting for the model to finish gives the empty issue list its meaning: the failure has been
    // handled by then, not merely delayed.
    ASSERT_TRUE(TestHub::spinUntil([&] { return !model->deletingVoiceprint(); }));
    QApplication::processEvents();
    EXPECT_TRUE(issues.isEmpty());

    // Confirmed after the hub became unreachable: nothing is sent.
    runTask(model->refreshVoiceprint());
    ASSERT_TRUE(model->voiceprintEnrolled());
    rows.deleteButton()->click();
    ASSERT_TRUE(panel.sheet());
    // Counted from here, because the first half of the test already sent a deletion.
    const qsizetype before = deletions();
    loseHub();
    EXPECT_FALSE(rows.deleteButton()->isEnabled());
    runSheetCommit();
    QApplication::processEvents();
    EXPECT_EQ(deletions(), before);
    EXPECT_TRUE(issues.isEmpty());
}

TEST_F(MacMicrophoneRowsTest, showTheHubsNoteOnTheEnrollment)
{
    MacMicrophoneRows& rows = enrolledRows();
    // Both replies change after enrolledRows() has read the enrollment. The deletion fails, and so
    // does the read that could settle its outcome, which leaves the model with a note instead of
    // an answer.
    hub.on("DELETE", u"/v1/voiceprint"_s).reply(HubReply::error(503, u"busy"_s, u"busy"_s));
    hub.on("GET", u"/v1/voiceprint"_s).reply(HubReply::error(503, u"busy"_s, u"busy"_s));
    runTask(model->deleteVoiceprint(hubPairing()));
    ASSERT_NE(rows.voiceprintNotice(), nullptr);
    EXPECT_EQ(rows.voiceprintNotice()->text(), u"Couldn’t confirm. Couldn’t reach the hub."_s);
    EXPECT_TRUE(rows.deleteButton()->isVisibleTo(&rows));
    EXPECT_FALSE(rows.deleteButton()->isEnabled()) << "until the enrollment is read back";
    model->clearVoiceprintNotice();
    EXPECT_EQ(rows.voiceprintNotice(), nullptr);
}

}  // namespace
