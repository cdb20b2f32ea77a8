/*
 * Checks how a MacHubModel keeps the lists of pending approvals and secret requests, and how it
 * reads and deletes the voice enrolment. The hub's replies are scripted per path; a test changes
 * them, then sends an event through handleEvent() or runs a task and looks at what the model
 * publishes. A deletion whose outcome is unclear is settled by reading the enrolment again, while
 * a plain refusal goes to the caller.
 */
#include "live/MacHubModelHarness.h"

#include "hub/HubError.h"

using namespace Qt::StringLiterals;

namespace {

QJsonObject approvals(const QList<double>& expiries)
{
    QJsonArray requests;
    for (const double at : expiries)
        requests.append(QJsonObject{{u"state"_s, u"pending"_s}, {u"expires_at"_s, at}});
    return QJsonObject{{u"enabled"_s, true}, {u"requests"_s, requests}};
}

// The expiry key is expiresAt here but expires_at in approvals(), so the two builders are not
// interchangeable.
QJsonObject secrets(const QList<double>& expiries)
{
    QJsonArray pending;
    for (const double at : expiries)
        pending.append(QJsonObject{{u"expiresAt"_s, at}});
    return QJsonObject{{u"pending"_s, pending}};
}

class MacHubModelPendingTest : public MacHubModelFixture {
protected:
    MacHubModelPendingTest()
    {
        hub.on("GET", u"/v1/approvals"_s).reply(HubReply::json(approvals({100, 200})));
        hub.on("GET", u"/v1/secret-requests"_s).reply(HubReply::json(secrets({300})));
        hub.on("GET", u"/v1/voiceprint"_s).reply(HubReply::json(QJsonObject{{u"enrolled"_s, true}}));
    }

    qsizetype gets(const QString& path) const { return hub.requests("GET", path).size(); }

    // Waits for the secrets because a fetch asks for them last; once 300 is there, the approvals
    // have been read too.
    MacHubModel& withPending()
    {
        MacHubModel& paired = startPaired();
        EXPECT_TRUE(TestHub::spinUntil([&] { return paired.pending().secrets == QList<double>{300}; }));
        return paired;
    }

    // Hands the exception of a failed task back as a value, or nullptr when the task succeeds, so
    // a test can go on to check the model afterwards.
    std::exception_ptr failureOf(QCoro::Task<> task)
    {
        try {
            runTask(std::move(task));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
};

// The two lists are handled apart: the 500 empties the secrets, while the approvals of the same
// fetch still move from 100 and 200 to 150.
TEST_F(MacHubModelPendingTest, keepsTheExpiriesOfBothListsAndEmptiesAListThatFails)
{
    MacHubModel& hubModel = withPending();
    EXPECT_EQ(hubModel.pending().approvals, (QList<double>{100, 200}));

    hub.on("GET", u"/v1/secret-requests"_s).reply(HubReply::error(500, u"down"_s, u"down"_s));
    hub.on("GET", u"/v1/approvals"_s).reply(HubReply::json(approvals({150})));
    MacHubModel::handleEvent(&hubModel, u"secret_requests.changed"_s, "{}", hubModel.connectionID());
    EXPECT_TRUE(TestHub::spinUntil([&] { return hubModel.pending().secrets.isEmpty(); }));
    EXPECT_EQ(hubModel.pending().approvals, QList<double>{150});
}

// The 404 puts the path in missingCounts(), and later fetches pass it over. A
// secret_requests.changed event leaves it there; an approval event takes it out and asks again.
TEST_F(MacHubModelPendingTest, aPathTheHubLacksIsNotAskedAgainUntilAnApprovalEvent)
{
    hub.on("GET", u"/v1/approvals"_s).reply(HubReply::error(404, u"missing"_s, u"missing"_s));
    MacHubModel& hubModel = withPending();
    EXPECT_TRUE(hubModel.missingCounts().contains(u"/v1/approvals"_s));
    EXPECT_TRUE(hubModel.pending().approvals.isEmpty());
    const qsizetype asked = gets(u"/v1/approvals"_s);

    // A new value, 301, makes the end of this fetch visible, so the unchanged approvals count is
    // read after it.
    hub.on("GET", u"/v1/secret-requests"_s).reply(HubReply::json(secrets({301})));
    MacHubModel::handleEvent(&hubModel, u"secret_requests.changed"_s, "{}", hubModel.connectionID());
    ASSERT_TRUE(TestHub::spinUntil([&] { return hubModel.pending().secrets == QList<double>{301}; }));
    EXPECT_EQ(gets(u"/v1/approvals"_s), asked);

    hub.on("GET", u"/v1/approvals"_s).reply(HubReply::json(approvals({100})));
    MacHubModel::handleEvent(&hubModel, u"approval"_s, "{}", hubModel.connectionID());
    EXPECT_TRUE(TestHub::spinUntil([&] { return hubModel.pending().approvals == QList<double>{100}; }));
    EXPECT_FALSE(hubModel.missingCounts().contains(u"/v1/approvals"_s));
}

TEST_F(MacHubModelPendingTest, onlyTheNewestOfTwoRefreshesPublishes)
{
    MacHubModel& hubModel = withPending();
    const qsizetype approvalsAsked = gets(u"/v1/approvals"_s);
    const qsizetype secretsAsked = gets(u"/v1/secret-requests"_s);
    // Two different replies in order tell the requests apart: a second request would get 2 and
    // show up in published.
    hub.on("GET", u"/v1/approvals"_s).reply(HubReply::json(approvals({1}))).reply(HubReply::json(approvals({2})));
    QList<QList<double>> published;
    QObject::connect(&hubModel, &MacHubModel::pendingChanged, [&] { published.append(hubModel.pending().approvals); });

    hubModel.refreshPending();
    hubModel.refreshPending();
    ASSERT_TRUE(TestHub::spinUntil([&] { return gets(u"/v1/secret-requests"_s) == secretsAsked + 1; }));
    EXPECT_EQ(gets(u"/v1/approvals"_s), approvalsAsked + 1);  // the replaced refresh never asked
    EXPECT_EQ(published, QList<QList<double>>{{1}});
}

// The 403 counts as an answer: the second refresh sends nothing, so the total stays at one.
TEST_F(MacHubModelPendingTest, aForbiddenVoiceprintIsShownAbsentAndNotAskedAgain)
{
    hub.on("GET", u"/v1/voiceprint"_s).reply(HubReply::error(403, u"no"_s, u"no"_s));
    MacHubModel& hubModel = startPaired();
    runTask(hubModel.refreshVoiceprint());
    runTask(hubModel.refreshVoiceprint());
    EXPECT_FALSE(hubModel.voiceprintEnrolled());
    EXPECT_EQ(gets(u"/v1/voiceprint"_s), 1);
}

// A 503 leaves the deletion open, so the model asks for the enrolment again; enrolled false then
// settles it and sets the notice.
TEST_F(MacHubModelPendingTest, aDeletionWhoseAnswerWasLostIsReadBack)
{
    MacHubModel& hubModel = startPaired();
    runTask(hubModel.refreshVoiceprint());
    ASSERT_TRUE(hubModel.voiceprintEnrolled());
    hub.on("DELETE", u"/v1/voiceprint"_s).reply(HubReply::error(503, u"busy"_s, u"busy"_s));
    hub.on("GET", u"/v1/voiceprint"_s).reply(HubReply::json(QJsonObject{{u"enrolled"_s, false}}));

    runTask(hubModel.deleteVoiceprint(hubPairing()));
    EXPECT_FALSE(hubModel.voiceprintEnrolled());
    EXPECT_FALSE(hubModel.voiceprintNeedsReadback());
    EXPECT_FALSE(hubModel.deletingVoiceprint());
    EXPECT_EQ(hubModel.voiceprintNotice(), u"No voice enrolment on the hub."_s);
}

// Nothing was read back, so the notice says the hub could not be reached rather than that it
// shows what the hub reports; the deletion stays blocked until the next connection.
TEST_F(MacHubModelPendingTest, aDeletionThatCannotBeReadBackStaysUnconfirmed)
{
    MacHubModel& hubModel = startPaired();
    runTask(hubModel.refreshVoiceprint());
    hub.on("DELETE", u"/v1/voiceprint"_s).reply(HubReply::error(503, u"busy"_s, u"busy"_s));
    hub.on("GET", u"/v1/voiceprint"_s).reply(HubReply::error(503, u"busy"_s, u"busy"_s));

    runTask(hubModel.deleteVoiceprint(hubPairing()));
    EXPECT_TRUE(hubModel.voiceprintNeedsReadback());
    EXPECT_FALSE(hubModel.deletingVoiceprint());
    EXPECT_EQ(hubModel.voiceprintNotice(), u"Couldn’t confirm. Couldn’t reach the hub."_s);

    // While a read-back is still needed, another deletion returns without a request, so the hub
    // sees one DELETE in all.
    runTask(hubModel.deleteVoiceprint(hubPairing()));
    EXPECT_EQ(hub.requests("DELETE", u"/v1/voiceprint"_s).size(), 1);
}

// Unlike the 503 above, a 400 is certain: nothing was deleted, so the exception goes to the
// caller, the enrolment stays as known and no read-back is due.
TEST_F(MacHubModelPendingTest, aRefusedDeletionReachesTheCallerWithoutANotice)
{
    MacHubModel& hubModel = startPaired();
    runTask(hubModel.refreshVoiceprint());
    hub.on("DELETE", u"/v1/voiceprint"_s).reply(HubReply::error(400, u"bad"_s, u"bad"_s));

    EXPECT_TRUE(failureOf(hubModel.deleteVoiceprint(hubPairing())));
    EXPECT_TRUE(hubModel.voiceprintEnrolled());
    EXPECT_FALSE(hubModel.voiceprintNeedsReadback());
    EXPECT_FALSE(hubModel.deletingVoiceprint());
    EXPECT_FALSE(hubModel.voiceprintNotice());
}

}  // namespace
