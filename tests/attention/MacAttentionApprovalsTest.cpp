/*
 * Tests how approval requests are decoded, kept across refreshes, filtered for display and
 * answered. The decoding tests pass JSON text straight to MacApprovalList. The others set replies
 * on the test hub, call refresh() to load them, then read approvals() and pendingApprovals() or
 * send an answer; a reply has to be set before the call that asks for it. Expiry is tested by
 * moving the fixture's clock by hand.
 */
#include "attention/MacAttentionModel.h"

#include "AttentionFixture.h"
#include "hub/HubError.h"
#include "hub/JsonReader.h"

using namespace Qt::StringLiterals;
using namespace attentionjson;

namespace {

const QString ApprovalID = u"0123456789abcdef0123456789abcdef"_s;

// One request's JSON text with `replace` put in place of `"digest":"d"`.
QByteArray listingWith(const QByteArray& replace, const QByteArray& top = R"("enabled":true)")
{
    // Kept as raw text, so number spellings such as 1700000060.0 or 1e19 reach the parser exactly
    // as written.
    QByteArray request =
        R"({"id":"a1","agent":"claude","origin":"studio","session":"s","thread":"t","project":"p","tool":"Bash",)"
        R"("input_text":"ls","digest":"d","expires_at":1700000060,"state":"pending"})";
    // Passing the same digest text back in leaves the request complete, which gives the valid
    // baseline.
    request.replace(R"("digest":"d")", replace);
    return "{" + top + R"(,"requests":[)" + request + "]}";
}

MacApprovalList decoded(const QByteArray& text)
{
    return MacApprovalList::decode(JsonReader::parse(text, "test"));
}

TEST(MacApprovalListTest, decodesStrictly)
{
    const QByteArray good = R"("digest":"d")";
    // Most rows change one thing in the valid listing. 1.70000006e9 is exactly 1700000060 and
    // passes, while 1e19 is whole but above the signed 64-bit maximum of about 9.22e18. In
    // "oneBadElement" a second request with only an id makes the whole list fail; it is not
    // skipped.
    const struct {
        const char* name;
        QByteArray text;
        bool decodes;
    } cases[] = {
        {"complete", listingWith(good), true},
        {"missingKey", listingWith(R"("digst":"d")"), false},
        {"nullKey", listingWith(R"("digest":null)"), false},
        {"otherType", listingWith(R"("digest":5)"), false},
        {"alternativeInputKey", listingWith(R"("digest":"d","input":"x")").replace(R"("input_text":"ls",)", ""), false},
        {"fractionInExpiry", listingWith(good).replace("1700000060", "1700000060.5"), false},
        // JSON has one kind of number: a whole value written with ".0" is that whole value.
        {"wholeExpiryWithPoint", listingWith(good).replace("1700000060", "1700000060.0"), true},
        {"wholeExpiryWithExponent", listingWith(good).replace("1700000060", "1.70000006e9"), true},
        {"expiryAsText", listingWith(good).replace("1700000060", R"("1700000060")"), false},
        {"expiryBeyond64Bits", listingWith(good).replace("1700000060", "1e19"), false},
        {"oneBadElement", listingWith(good).replace("]}", R"(,{"id":"a2"}]})"), false},
        {"withoutEnabled", listingWith(good, R"("desktop_approve":true)"), false},
        {"nullDevice", listingWith(R"("digest":"d","device":null)"), true},
        {"unknownKeysIgnored", listingWith(R"("digest":"d","colour":[1])"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only DecodeError counts as a refusal; an exception of another type fails the row.
        if (c.decodes)
            EXPECT_NO_THROW(decoded(c.text));
        else
            EXPECT_THROW(decoded(c.text), DecodeError);
    }
}

// The flag has three outcomes: a request without one takes the listing's true, its own false wins
// over the listing's true, and with neither present it stays nullopt, which keeps "not said" apart
// from false.
TEST(MacApprovalListTest, aRequestWithoutItsOwnDesktopFlagTakesTheListings)
{
    const QByteArray good = R"("digest":"d")";
    const QByteArray own = R"("digest":"d","desktop_approve":false)";
    EXPECT_EQ(decoded(listingWith(good, R"("enabled":true,"desktop_approve":true)")).requests[0].desktopApprove, true);
    EXPECT_EQ(decoded(listingWith(good)).requests[0].desktopApprove, std::nullopt);
    EXPECT_EQ(decoded(listingWith(own, R"("enabled":true,"desktop_approve":true)")).requests[0].desktopApprove, false);
    const MacApprovalRequest request = decoded(listingWith(good)).requests[0];
    EXPECT_EQ(request.expiresAt, 1'700'000'060);
    EXPECT_EQ(request.inputText, u"ls"_s);
    EXPECT_EQ(request.device, std::nullopt);
}

class MacAttentionApprovalsTest : public AttentionFixture {
protected:
    // Only the id is filled in, so the path and body expected of answerApproval() rest on the id
    // and the decision alone.
    MacApprovalRequest request(const QString& id) const
    {
        MacApprovalRequest made;
        made.id = id;
        return made;
    }
};

// The two lists filter differently. refresh() drops requests that are not pending or have expired,
// while pendingApprovals() also hides agents' threads and judges expiry again at each call.
TEST_F(MacAttentionApprovalsTest, onlyRequestsOpenAfterThisSecondAreKept)
{
    QJsonObject answered = approval(u"done"_s, u"t1"_s);
    answered.insert(u"state"_s, u"approved"_s);
    // A main thread whose session is a sub-agent's.
    QJsonObject subagentSession = approval(u"subagentSession"_s, u"t1"_s);
    subagentSession.insert(u"session"_s, u"thread:subagent:s1"_s);
    // The third argument is the expiry: with the clock at Now, a request that expires at Now is
    // already gone and one at Now + 1 stays.
    serveApprovals({approval(u"now"_s, u"t1"_s, Now), approval(u"later"_s, u"t1"_s, Now + 1), answered,
                    approval(u"delegated"_s, u"z5:thread:delegated-task:x"_s), approval(u"helper"_s, u"t8"_s),
                    subagentSession});
    serveInbox({thread(u"t8"_s, u"working"_s, {{u"subagent"_s, true}})});
    MacAttentionModel& attention = startAttention();
    runTask(attention.refresh());
    // Requests of agents stay in approvals(). Of those hidden below, "delegated" shows itself by
    // its thread id, "subagentSession" by its session, and "helper" only through the inbox entry
    // that marks t8 as a sub-agent's.
    EXPECT_EQ(idsOf(attention.approvals()),
              (QStringList{u"later"_s, u"delegated"_s, u"helper"_s, u"subagentSession"_s}));
    EXPECT_EQ(idsOf(attention.pendingApprovals()), QStringList{u"later"_s}) << "agents' threads hidden";

    // Without another refresh, 1,700,000,000.5 is still before the expiry at 1,700,000,001, and
    // reaching that second removes the request.
    clock.setWallSeconds(Now + 0.5);
    EXPECT_EQ(idsOf(attention.pendingApprovals()), QStringList{u"later"_s});
    clock.setWallSeconds(Now + 1);
    EXPECT_TRUE(attention.pendingApprovals().isEmpty()) << "expired since the refresh";

    // Back at Now these three requests would be open, so the empty list comes from the listing's
    // enabled flag being false.
    clock.setWallSeconds(Now);
    serveApprovals({approval(u"a1"_s, u"t1"_s), approval(u"a2"_s, u"t1"_s), approval(u"a3"_s, u"t1"_s)}, false);
    runTask(attention.refresh());
    EXPECT_TRUE(attention.approvals().isEmpty()) << "approvals are off";
}

// A thread is matched by origin and id together. The parent t1 marks t8 as an agent's thread;
// "here" has it as its thread and "bySession" as its session, so both are hidden. "elsewhere"
// names t8 too, but on laptop, and stays visible.
TEST_F(MacAttentionApprovalsTest, anAgentThreadHidesItsApprovalsOnItsOwnMachineOnly)
{
    QJsonObject elsewhere = approval(u"elsewhere"_s, u"t8"_s);
    elsewhere.insert(u"origin"_s, u"laptop"_s);
    QJsonObject bySession = approval(u"bySession"_s, u"t2"_s);
    bySession.insert(u"session"_s, u"t8"_s);
    serveApprovals({approval(u"here"_s, u"t8"_s), elsewhere, bySession});
    serveInbox({thread(u"t8"_s, u"needs"_s, {{u"parent"_s, u"t1"_s}})});
    MacAttentionModel& attention = startAttention();
    runTask(attention.refresh());
    EXPECT_EQ(idsOf(attention.pendingApprovals()), QStringList{u"elsewhere"_s});
}

TEST_F(MacAttentionApprovalsTest, aFailedRefreshKeepsTheApprovalsUnlessNoneAreOffered)
{
    serveApprovals({approval(u"a1"_s, u"t1"_s)});
    MacAttentionModel& attention = startAttention();
    // Replies that tell nothing reliable about the approvals keep the old list; 403 and 404 clear
    // it. The "lost" row cuts off an empty listing, so a count of 1 can only be the old request.
    const struct {
        const char* name;
        HubReply reply;
        bool kept;
    } cases[] = {
        {"serverError", HubReply::error(500, u"boom"_s, u"broke"_s), true},
        {"undecodable", HubReply::json(QJsonObject{{u"requests"_s, QJsonArray()}}), true},
        {"fractionInExpiry", HubReply::json(approvals({approval(u"a2"_s, u"t1"_s, Now + 60.5)})), true},
        {"lost", HubReply::json(approvals({})).cutAfter(2), true},
        {"forbidden", HubReply::error(403, u"forbidden"_s, u"no"_s), false},
        {"missing", HubReply::status(404), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads a1 again for each row, since a row that clears the list would leave the next one
        // nothing to keep.
        serveApprovals({approval(u"a1"_s, u"t1"_s)});
        runTask(attention.refresh());
        ASSERT_EQ(attention.approvals().size(), 1);
        hub.on("GET", u"/v1/approvals"_s).reply(c.reply);
        runTask(attention.refresh());
        EXPECT_EQ(attention.approvals().size(), c.kept ? 1 : 0);
    }
}

TEST_F(MacAttentionApprovalsTest, anAnswerSendsTheDecisionAndDropsEveryRequestOfItsId)
{
    serveApprovals({approval(ApprovalID, u"t1"_s), approval(u"other"_s, u"t1"_s), approval(ApprovalID, u"t2"_s)});
    MacAttentionModel& attention = startAttention();
    runTask(attention.refresh());
    const QString path = u"/v1/approvals/"_s + ApprovalID + u"/answer"_s;
    hub.on("POST", path).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}));

    runTask(attention.answerApproval(request(ApprovalID), false));
    EXPECT_EQ(hub.requests("POST", path).last().body, R"({"decision":"deny"})");
    // Both requests with this id are gone, the one on t1 and the one on t2.
    EXPECT_EQ(idsOf(attention.approvals()), QStringList{u"other"_s});
    // The id has already left approvals(), yet the answer is posted: the call does not look the id
    // up in the list first. Approving adds "confirmed", which a denial does not carry.
    runTask(attention.answerApproval(request(ApprovalID), true));
    EXPECT_EQ(hub.requests("POST", path).last().body, R"({"confirmed":true,"decision":"approve"})");
    EXPECT_EQ(hub.requests("POST", path).size(), 2);

    hub.on("POST", path).reply(HubReply::error(409, u"answered"_s, u"Already answered"_s));
    EXPECT_EQ(hubFailure(attention.answerApproval(request(ApprovalID), true)), HubError::Kind::http);
    EXPECT_EQ(idsOf(attention.approvals()), QStringList{u"other"_s}) << "a failure changes nothing";
}

TEST_F(MacAttentionApprovalsTest, anIdThatIsNotThirtyTwoLowerHexDigitsIsNeverSent)
{
    MacAttentionModel& attention = startAttention();
    // Counts posts to any path, so one sent to an unexpected address would show up as well.
    const auto posts = [&] {
        return std::ranges::count_if(hub.requests(), [](const HubRequest& request) { return request.method == "POST"; });
    };
    // The id becomes part of the request path, so its form is checked before sending. The ids are
    // one digit short, one too long, upper case, with a newline in place of the last digit or
    // after it, non-ASCII, and with path segments. A pattern ending in $ would let the newline
    // after 32 digits through.
    const QString ids[] = {ApprovalID.left(31), ApprovalID + u"0"_s, ApprovalID.left(31) + u"A"_s,
                           ApprovalID.left(31) + u"\n"_s, ApprovalID + u"\n"_s, ApprovalID.left(31) + u"é"_s,
                           ApprovalID.left(16) + u"/../approvals/x"_s};
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(hubFailure(attention.answerApproval(request(id), true)), HubError::Kind::badResponse);
    }
    EXPECT_EQ(posts(), 0);

    // With no pairing even a well-formed id is refused, with a different error kind and still
    // without a post.
    runTask(model->forgetPairing(hubPairing()));
    EXPECT_EQ(hubFailure(attention.answerApproval(request(ApprovalID), true)), HubError::Kind::unauthorized);
    EXPECT_EQ(posts(), 0);
}

TEST_F(MacAttentionApprovalsTest, anAnswerThatLandsAfterAPairingChangeLeavesTheNewApprovals)
{
    serveApprovals({approval(ApprovalID, u"t1"_s)});
    MacAttentionModel& attention = startAttention();
    runTask(attention.refresh());
    const QString path = u"/v1/approvals/"_s + ApprovalID + u"/answer"_s;
    // The hub keeps this reply back until releaseHeld(), so the answer is still under way while
    // the pairing changes.
    hub.on("POST", path).reply(HubReply::json(QJsonObject{{u"ok"_s, true}}).held());

    // The coroutine reads its captures from the closure, which lasts only to the end of this
    // statement; runTask() has to finish it within that time.
    const auto ending = runTask([&]() -> QCoro::Task<std::optional<HubError::Kind>> {
        // Started but not awaited yet; waitForHeld() then makes sure the hub has the request
        // before the pairing changes.
        QCoro::Task<> answering = attention.answerApproval(request(ApprovalID), true);
        EXPECT_TRUE(hub.waitForHeld(1));
        co_await model->pair(hubPairing(u"token-2"_s));
        co_await attention.refresh();
        EXPECT_EQ(attention.approvals().size(), 1) << "read under the new pairing";
        hub.releaseHeld();
        try {
            co_await std::move(answering);
        } catch (const CancellationError&) {
            co_return std::nullopt;  // the guarded call drops a result from an older connection
        } catch (const HubError& error) {
            co_return error.kind();
        }
        co_return HubError::Kind::busy;  // not expected: it ended as if nothing changed
    }());
    EXPECT_EQ(ending, std::nullopt);
    // The list read under the new pairing holds the same id, so a late drop by id would have
    // emptied it.
    EXPECT_EQ(attention.approvals().size(), 1);
}

}  // namespace
