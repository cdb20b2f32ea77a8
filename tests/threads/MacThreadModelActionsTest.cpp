/*
 * These tests drive a MacThreadModel against a local test hub and check three things after each
 * action: the request that reached the hub, the state the model then shows, and the error thrown
 * when the action fails. The free helpers build the hub's replies and the bodies expected in
 * requests, so both sides use the same origin and thread. The fixture's openRead pairs the hub
 * model, registers the GET replies and loads the thread once; the tests start from that loaded
 * state. They then register a POST reply, run an action's coroutine to its end and compare.
 * Replies marked held stop an action in mid-flight, so a test can change the draft or the pairing
 * before the hub answers.
 */
#include "threads/MacThreadModel.h"

#include "ThreadHistoryFixture.h"
#include "hub/HubDeadline.h"
#include "hub/HubError.h"
#include "hub/HubTransportError.h"
#include "hub/JsonReader.h"
#include "support/UserConfirmationTestPeer.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 Now = 1'700'000'000;  // the fixture's wall clock
// Thirty-two lowercase hex digits. The id becomes part of the answer path,
// /v1/approvals/<id>/answer, and the model rejects a malformed one before it sends anything.
const QString ApprovalID = u"0123456789abcdef0123456789abcdef"_s;
const QString Thread = u"z5:t1"_s;

// The card each model starts from. Its content is fixed, so a second call gives an equal card, and
// the refusal test compares the whole card with a fresh one to show that no field moved.
SessionCard threadCard()
{
    SessionCard card;
    card.origin = u"studio"_s;
    card.thread = Thread;
    card.label = u"Fix it"_s;
    card.readable = true;
    card.route = u"r"_s;
    return card;
}

using Action = std::function<QCoro::Task<>(MacThreadModel&)>;

// Stands for the user's consent in the confirmation sheet. Tests pass std::nullopt where no
// consent was given, and the difference shows up as the "confirmed" member of the request body.
std::optional<UserConfirmation> sheetConfirmation()
{
    return UserConfirmationTestPeer::given();
}

// A body that is not a JSON object gives an empty object, so a broken request fails the comparison
// that follows instead of stopping the test here.
QJsonObject bodyOf(const HubRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Takes the body by value and adds the two members that address a thread. insert() replaces a
// member that is already there, so these two win over the caller's.
QJsonObject withThread(QJsonObject body)
{
    body.insert(u"origin"_s, u"studio"_s);
    body.insert(u"thread"_s, Thread);
    return body;
}

// Builds the whole expected body of a workspace action: the extra members, the action name, then
// origin and thread. For example, restart with text "again" gives action, text, origin and thread
// and nothing else.
QJsonObject z5Body(const QString& action, QJsonObject more = {})
{
    more.insert(u"action"_s, action);
    return withThread(std::move(more));
}

// The reply that counts as success for a workspace action. The value matters: ok set to false is
// thrown as badResponse, and a reply with no ok at all as a DecodeError.
HubReply acknowledged()
{
    return HubReply::json(QJsonObject{{u"ok"_s, true}});
}

// The time is five seconds before the fixture's clock, 1,699,999,995, sent as a JSON double. Only
// role, text and id differ between messages.
QJsonObject message(const QString& role, const QString& text, const QString& id)
{
    return {{u"role"_s, role}, {u"text"_s, text}, {u"id"_s, id}, {u"at"_s, double(Now - 5)}};
}

// Everything but the id is constant, so two calls with one id give identical entries. The expiry
// is 60 seconds past the fixture's clock, which leaves the request pending while the tests run.
QJsonObject approval(const QString& id)
{
    return {{u"id"_s, id},          {u"agent"_s, u"claude"_s},  {u"origin"_s, u"studio"_s}, {u"session"_s, u"s"_s},
            {u"thread"_s, Thread},  {u"project"_s, u"p"_s},     {u"tool"_s, u"Bash"_s},     {u"input_text"_s, u"ls"_s},
            {u"digest"_s, u"d"_s},  {u"expires_at"_s, Now + 60}, {u"state"_s, u"pending"_s}};
}

// Each request holds one question whose id is "q", whatever the request id. Answers are keyed by
// that question id, while the request id decides which entry leaves the model's list.
QJsonObject questionRequest(const QString& requestId)
{
    const QJsonObject question{{u"id"_s, u"q"_s}, {u"question"_s, u"Which?"_s}, {u"options"_s, QJsonArray()}};
    return {{u"requestId"_s, requestId}, {u"questions"_s, QJsonArray{question}}};
}

// A question that waits an hour from now (real time: a held answer's deadline is judged against the
// system clock).
QJsonObject askBlock()
{
    return {{u"type"_s, u"ask"_s},
            {u"state"_s, u"pending"_s},
            {u"question"_s, u"Deploy now?"_s},
            {u"options"_s, QJsonArray{u"Yes"_s, u"No"_s}},
            {u"expiresAt"_s, hubDateText(QDateTime::currentDateTimeUtc().addSecs(3600))}};
}

// The detail of the question card of `thread`.
QJsonObject askCard(const QString& thread)
{
    // The thread is a parameter so that a test can serve the same card as belonging to another
    // thread, which the model must decline to answer.
    return {{u"id"_s, u"card_1"_s},
            {u"state"_s, u"pending"_s},
            {u"origin"_s, u"studio"_s},
            {u"thread"_s, thread},
            {u"message"_s, QJsonObject{{u"content"_s, QJsonArray{askBlock()}}}}};
}

// The model-side view of the question in askBlock, with the same card id, text and options. An
// answer is chosen by its index in the options, so their order has to match the hub's.
MacAttentionAsk ask(const QStringList& options = {u"Yes"_s, u"No"_s})
{
    return {u"card_1"_s, u"Deploy now?"_s, options, QDateTime::currentDateTimeUtc().addSecs(3600)};
}

// What the task threw, or null when it ended well.
template<typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    // runTask rethrows what the coroutine threw. current_exception() keeps that exception alive
    // after the handler ends, so callers can inspect its type later. A result of the task is
    // dropped.
    try {
        runTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Gives nullopt both for no failure and for an exception that is not a HubError. A test that
// expects a certain kind therefore fails in either case.
std::optional<HubError::Kind> hubErrorKind(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const HubError& error) {
        return error.kind();
    } catch (...) {
    }
    return std::nullopt;
}

// An open thread of a hub model paired with the local test hub, read once, waiting on two tool
// approvals of one id (and one other), two workspace questions and a question card.
class MacThreadModelActionsTest : public ThreadHistoryFixture {
protected:
    // Pairing comes first and the GET replies are registered before load(), because the load asks
    // for them. Once it returns, the model holds three approvals, two workspace questions and a
    // pending card, and lastRead() is finite. A second call in one test would destroy the model
    // that the first reference names.
    MacThreadModel& openRead(const QJsonArray& messages = {})
    {
        startPaired();
        hub.on("GET", u"/v1/thread"_s).reply(HubReply::json(QJsonObject{{u"messages"_s, messages}}));
        // Two entries share one id on purpose: answering that id has to clear both, leaving only
        // the one made of 32 f's.
        const QJsonArray waiting{approval(ApprovalID), approval(ApprovalID), approval(u"f"_s.repeated(32))};
        hub.on("GET", u"/v1/approvals"_s)
            .reply(HubReply::json(QJsonObject{{u"enabled"_s, true}, {u"requests"_s, waiting}}));
        const QJsonObject asking{{u"id"_s, u"card_1"_s}, {u"content"_s, QJsonArray{askBlock()}}};
        hub.on("GET", u"/v1/cards"_s)
            .reply(HubReply::json(QJsonObject{{u"pending"_s, QJsonArray{asking}}, {u"cards"_s, QJsonArray()}}));
        hub.on("GET", u"/v1/z5/questions"_s)
            .reply(HubReply::json(
                QJsonObject{{u"requests"_s, QJsonArray{questionRequest(u"r1"_s), questionRequest(u"r2"_s)}}}));
        thread = std::make_unique<MacThreadModel>(threadCard(), model.get(), &clock);
        runTask(thread->load());
        return *thread;
    }

    // Counts the POSTs to exactly this path since the hub started. Tests compare it before and
    // after an action to prove how often the action was sent.
    qsizetype posts(const QString& path) const { return hub.requests("POST", path).size(); }

    std::unique_ptr<MacThreadModel> thread;
};

}  // namespace

// All cases run in order on one model, and later ones build on what earlier ones left. Unpinning
// needs the pin before it, the rename to spaces checks the name set by the rename before it, and
// deny takes the entry that approve left first in the list. Moving a case can break its
// neighbours.
TEST_F(MacThreadModelActionsTest, eachActionSendsItsRequestAndShowsItsEffect)
{
    MacThreadModel& opened = openRead();
    ASSERT_EQ(opened.pendingApprovals().size(), 3);
    ASSERT_EQ(opened.z5Questions().size(), 2);
    const QString longName(300, u'n');
    struct Case {
        const char* name;
        QString path;
        Action act;
        QJsonObject body;
        // Runs after the action has ended and checks only the local effect; the request itself is
        // compared in the loop. readsAgain says whether the action leaves the thread due for
        // another read.
        std::function<void(const MacThreadModel&)> shows;
        bool readsAgain;
    };
    const Case cases[] = {
        {"pinUnconfirmed", u"/v1/inbox/pin"_s, [](MacThreadModel& m) { return m.setPinned(true, std::nullopt); },
         withThread({{u"pinned"_s, true}}),
         [](const MacThreadModel& m) {
             EXPECT_TRUE(m.isPinned());
             EXPECT_TRUE(m.card().pinned);
         },
         false},
        {"unpinConfirmed", u"/v1/inbox/pin"_s,
         [](MacThreadModel& m) { return m.setPinned(false, sheetConfirmation()); },
         withThread({{u"pinned"_s, false}, {u"confirmed"_s, true}}),
         [](const MacThreadModel& m) {
             EXPECT_FALSE(m.isPinned());
             EXPECT_FALSE(m.card().pinned);
         },
         false},
        {"settle", u"/v1/inbox/settle"_s, [](MacThreadModel& m) { return m.settle(std::nullopt); }, withThread({}),
         [](const MacThreadModel& m) { EXPECT_TRUE(m.isSettled()); }, false},
        {"snoozeKeepsTheFraction", u"/v1/inbox/snooze"_s,
         [](MacThreadModel& m) {
             // The extra 500 ms must survive the change to seconds: 1,700,003,600,500 ms is
             // expected in the body as 1,700,003,600.5, not as a whole second.
             return m.snooze(QDateTime::fromMSecsSinceEpoch((Now + 3600) * 1000 + 500, Qt::UTC), std::nullopt);
         },
         withThread({{u"until"_s, double(Now + 3600) + 0.5}}), [](const MacThreadModel&) {}, false},
        // The model confirms nothing by itself: without the sheet's word an interrupt goes unconfirmed.
        {"interruptUnconfirmed", u"/v1/z5/action"_s,
         [](MacThreadModel& m) { return m.performAction(u"interrupt"_s, std::nullopt, std::nullopt); },
         z5Body(u"interrupt"_s),
         [](const MacThreadModel& m) {
             EXPECT_EQ(m.status(), u"idle"_s);
             EXPECT_FALSE(m.isRunning());
         },
         true},
        {"restartWithText", u"/v1/z5/action"_s,
         [](MacThreadModel& m) { return m.restart(u" again\r\n"_s, std::nullopt); },
         z5Body(u"restart"_s, {{u"text"_s, u"again"_s}}),
         [](const MacThreadModel& m) {
             // The status changes on the acknowledgement alone, with no read in between. The text
             // " again\r\n" is trimmed to "again" before it is sent.
             EXPECT_EQ(m.status(), u"running"_s);
             EXPECT_EQ(m.refreshInterval(), 4);
         },
         true},
        {"otherNamesAreSentAsGiven", u"/v1/z5/action"_s,
         [](MacThreadModel& m) { return m.performAction(u"Interrupt"_s, std::nullopt, std::nullopt); },
         z5Body(u"Interrupt"_s), [](const MacThreadModel& m) { EXPECT_EQ(m.status(), u"running"_s); }, true},
        {"archiveConfirmedInTheSheet", u"/v1/z5/action"_s,
         [](MacThreadModel& m) { return m.performAction(u"archive"_s, std::nullopt, sheetConfirmation()); },
         z5Body(u"archive"_s, {{u"confirmed"_s, true}}),
         [](const MacThreadModel& m) {
             EXPECT_TRUE(m.isArchived());
             EXPECT_TRUE(m.card().archived);
         },
         true},
        {"unarchive", u"/v1/z5/action"_s,
         [](MacThreadModel& m) { return m.performAction(u"unarchive"_s, std::nullopt, std::nullopt); },
         z5Body(u"unarchive"_s),
         [](const MacThreadModel& m) {
             EXPECT_FALSE(m.isArchived());
             EXPECT_FALSE(m.card().archived);
         },
         true},
        {"renameKeeps256Characters", u"/v1/z5/action"_s,
         [&](MacThreadModel& m) {
             // The bar is opened and the draft filled first, so that their being closed and
             // emptied afterwards is an effect of the rename.
             m.setShowingRename(true);
             m.setRenameDraft(longName);
             return m.performAction(u"rename"_s, longName + u"  "_s, std::nullopt);
         },
         z5Body(u"rename"_s, {{u"text"_s, QString(longName + u"  "_s)}}),
         [&](const MacThreadModel& m) {
             // The hub is sent the text exactly as given, 300 letters and two spaces, while the
             // card keeps the first 256 characters as both name and label.
             EXPECT_EQ(m.card().name, longName.left(256));
             EXPECT_EQ(m.card().label, longName.left(256));
             EXPECT_FALSE(m.showingRename());
             EXPECT_TRUE(m.renameDraft().isEmpty());
         },
         true},
        {"renameToSpacesNamesNothingButClosesTheBar", u"/v1/z5/action"_s,
         [](MacThreadModel& m) {
             // Blank text is still sent unchanged. The hub's acknowledgement closes the bar, but
             // the card keeps the 256-character name of the case before.
             m.setShowingRename(true);
             m.setRenameDraft(u"   "_s);
             return m.performAction(u"rename"_s, u"   "_s, std::nullopt);
         },
         z5Body(u"rename"_s, {{u"text"_s, u"   "_s}}),
         [&](const MacThreadModel& m) {
             EXPECT_EQ(m.card().name, longName.left(256));
             EXPECT_FALSE(m.showingRename());
             EXPECT_TRUE(m.renameDraft().isEmpty());
         },
         true},
        {"approveRemovesEveryEntryOfTheId", u"/v1/approvals/"_s + ApprovalID + u"/answer"_s,
         [](MacThreadModel& m) { return m.answerApproval(m.pendingApprovals().first(), true); },
         {{u"decision"_s, u"approve"_s}, {u"confirmed"_s, true}},
         [](const MacThreadModel& m) {
             // Two of the three entries had the approved id, so one is left. Approving sends
             // confirmed without a sheet confirmation being passed; denying, in the next case,
             // sends the decision alone.
             ASSERT_EQ(m.pendingApprovals().size(), 1);
             EXPECT_EQ(m.pendingApprovals().first().id, u"f"_s.repeated(32));
         },
         true},
        {"deny", u"/v1/approvals/"_s + u"f"_s.repeated(32) + u"/answer"_s,
         [](MacThreadModel& m) { return m.answerApproval(m.pendingApprovals().first(), false); },
         {{u"decision"_s, u"deny"_s}}, [](const MacThreadModel& m) { EXPECT_TRUE(m.pendingApprovals().isEmpty()); },
         true},
        {"answerQuestion", u"/v1/z5/action"_s,
         [](MacThreadModel& m) {
             // The expected body leaves out the attempt id, since it is new on each call; the loop
             // checks and removes it before comparing.
             return m.answerZ5Question(u"r1"_s, {{u"q"_s, {u"A"_s}}}, u"3"_s, std::nullopt);
         },
         z5Body(u"answer"_s, {{u"requestId"_s, u"r1"_s},
                              {u"answers"_s, QJsonObject{{u"q"_s, QJsonArray{u"A"_s}}}},
                              {u"revision"_s, u"3"_s}}),
         [](const MacThreadModel& m) {
             ASSERT_EQ(m.z5Questions().size(), 1);
             EXPECT_EQ(m.z5Questions().first().requestId, u"r2"_s);
         },
         true},
    };
    hub.on("POST", u"/v1/z5/action"_s).reply(acknowledged());
    // These replies carry no ok member and the actions still succeed: unlike workspace actions,
    // the inbox calls do not look for an acknowledgement in the body.
    for (const QString& path : {u"/v1/inbox/pin"_s, u"/v1/inbox/settle"_s, u"/v1/inbox/snooze"_s})
        hub.on("POST", path).reply(HubReply::json(QJsonObject{{u"ignored"_s, u"body"_s}}));
    // The two approval answers get different success codes, 204 here and 200 below, and both must
    // count as accepted.
    hub.on("POST", u"/v1/approvals/"_s + ApprovalID + u"/answer"_s).reply(HubReply::status(204));
    hub.on("POST", u"/v1/approvals/"_s + u"f"_s.repeated(32) + u"/answer"_s).reply(HubReply::status(200));

    QSet<QByteArray> actionKeys;
    // Accepts lowercase hex only, in groups of 8, 4, 4, 4 and 12 digits, so an id written in
    // capitals or in braces fails.
    const QRegularExpression uuid(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = posts(c.path);
        runTask(c.act(opened));
        ASSERT_EQ(posts(c.path), before + 1);
        const HubRequest sent = hub.requests("POST", c.path).last();
        QJsonObject body = bodyOf(sent);
        if (c.path.startsWith(u"/v1/z5/"_s)) {
            // A missing header becomes an empty key, which cannot match the pattern, so an action
            // sent without a key fails here.
            const QByteArray key = sent.header("Idempotency-Key").value_or(QByteArray());
            EXPECT_TRUE(uuid.match(QString::fromLatin1(key)).hasMatch()) << key.toStdString();
            EXPECT_FALSE(actionKeys.contains(key)) << "every action has an id of its own";
            actionKeys.insert(key);
        }
        // take() checks the random id and removes it in one step, so the rest of the body can be
        // compared as a whole and an unexpected member is noticed.
        if (body.contains(u"attempt"_s)) {
            EXPECT_TRUE(uuid.match(body.take(u"attempt"_s).toString()).hasMatch());
        }
        EXPECT_EQ(body, c.body) << sent.body.toStdString();
        // A failed ASSERT inside the lambda leaves only the lambda; the two checks below still run
        // for that case.
        c.shows(opened);
        EXPECT_FALSE(opened.actionBusy());
        // An infinite lastRead marks the thread as due for reading. Nothing in this loop loads it
        // again, so once set it stays infinite, and the cases that expect false have to come
        // before the first that expects true.
        EXPECT_EQ(std::isinf(opened.lastRead()), c.readsAgain);
    }
}

// All cases share one model and each must leave it as it was, so the same counts, card and open
// rename bar are checked after every failure. A change that slipped through would also show in the
// cases after it.
TEST_F(MacThreadModelActionsTest, aRefusedActionThrowsWhatFailedAndChangesNothing)
{
    MacThreadModel& opened = openRead();
    opened.setShowingRename(true);
    opened.setRenameDraft(u"New name"_s);
    // Matches both kind and status. The default of 0 is what the error reports for kinds other
    // than http: the 409 that asks for confirmation arrives as confirmationRequired with status 0,
    // while a 409 for a stale question is http with status 409.
    const auto isHubError = [](HubError::Kind kind, int status = 0) {
        return [kind, status](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const HubError& error) {
                return error.kind() == kind && error.status() == status;
            } catch (...) {
                return false;
            }
        };
    };
    // The argument is a null pointer used only to name the exception type; it is never
    // dereferenced. Types derived from the named one match as well.
    const auto is = [](auto* type) {
        return [](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::remove_pointer_t<decltype(type)>&) {
                return true;
            } catch (...) {
                return false;
            }
        };
    };
    struct Case {
        const char* name;
        QString path;
        HubReply reply;
        Action act;
        std::function<bool(std::exception_ptr)> threw;
    };
    const Case cases[] = {
        {"pinWantsConfirmation", u"/v1/inbox/pin"_s,
         HubReply::error(409, u"confirmation_required"_s, u"Confirm first"_s),
         [](MacThreadModel& m) { return m.setPinned(true, std::nullopt); },
         isHubError(HubError::Kind::confirmationRequired)},
        {"settleHubBusy", u"/v1/inbox/settle"_s, HubReply::error(503, u"connection_limit"_s, u"Busy"_s),
         [](MacThreadModel& m) { return m.settle(std::nullopt); }, isHubError(HubError::Kind::busy)},
        {"archiveWithTheHubsMessage", u"/v1/z5/action"_s, HubReply::error(500, u"boom"_s, u"Disk full"_s),
         [](MacThreadModel& m) { return m.performAction(u"archive"_s, std::nullopt, sheetConfirmation()); },
         isHubError(HubError::Kind::http, 500)},
        {"renameNotAcknowledged", u"/v1/z5/action"_s, HubReply::json(QJsonObject{{u"ok"_s, false}}),
         [](MacThreadModel& m) { return m.performAction(u"rename"_s, u"Other"_s, std::nullopt); },
         isHubError(HubError::Kind::badResponse)},
        {"interruptAnsweredWithoutOk", u"/v1/z5/action"_s, HubReply::json(QJsonObject{{u"done"_s, true}}),
         [](MacThreadModel& m) { return m.performAction(u"interrupt"_s, std::nullopt, std::nullopt); },
         is(static_cast<DecodeError*>(nullptr))},
        // The connection drops before any answer: the action may or may not have been taken, so it
        // is not sent again; the caller shows the failure.
        {"restartLostReply", u"/v1/z5/action"_s, HubReply::closeBeforeHeaders(),
         [](MacThreadModel& m) { return m.restart(u"again"_s, std::nullopt); },
         is(static_cast<HubTransportError*>(nullptr))},
        {"approvalRefused", u"/v1/approvals/"_s + ApprovalID + u"/answer"_s, HubReply::error(410, u"gone"_s, u"Gone"_s),
         [](MacThreadModel& m) { return m.answerApproval(m.pendingApprovals().first(), true); },
         isHubError(HubError::Kind::http, 410)},
        {"questionRefused", u"/v1/z5/action"_s, HubReply::error(409, u"stale"_s, u"Stale"_s),
         [](MacThreadModel& m) { return m.answerZ5Question(u"r1"_s, {}, std::nullopt, std::nullopt); },
         isHubError(HubError::Kind::http, 409)},
        {"listenRefused", u"/v1/z5/listen"_s, HubReply::error(500, u"boom"_s, u"No"_s),
         [](MacThreadModel& m) { return m.setListen(u"on"_s); }, isHubError(HubError::Kind::http, 500)},
    };
    const qsizetype reads = hub.requests("GET", u"/v1/thread"_s).size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases use the same path, so the reply is registered anew for each one and takes
        // the place of the last.
        hub.on("POST", c.path).reply(c.reply);
        const qsizetype before = posts(c.path);
        opened.setActionNotice(u"earlier"_s);
        const std::exception_ptr failure = failureOf(c.act(opened));
        // This has to stop the test on null, because the matchers rethrow the pointer and
        // rethrowing a null exception_ptr is undefined.
        ASSERT_TRUE(failure);
        EXPECT_TRUE(c.threw(failure));
        // Sent once, also when the connection dropped unanswered: neither the model nor the
        // transport sends it again.
        EXPECT_EQ(posts(c.path) - before, 1);
        EXPECT_FALSE(opened.actionBusy());
        // A refused action does not make the thread due again, in contrast to an accepted
        // workspace action.
        EXPECT_FALSE(std::isinf(opened.lastRead()));
        EXPECT_FALSE(opened.isPinned());
        EXPECT_FALSE(opened.isSettled());
        EXPECT_FALSE(opened.isArchived());
        EXPECT_EQ(opened.card(), threadCard());
        EXPECT_TRUE(opened.showingRename());
        EXPECT_EQ(opened.renameDraft(), u"New name"_s);
        // The hub's thread reply in openRead names no status, so none is known, and the failed
        // interrupt and restart must not invent one.
        EXPECT_EQ(opened.status(), std::nullopt);
        EXPECT_EQ(opened.pendingApprovals().size(), 3);
        EXPECT_EQ(opened.z5Questions().size(), 2);
    }
    EXPECT_EQ(hub.requests("GET", u"/v1/thread"_s).size(), reads) << "a refused listen change reads nothing";
}

// Counts the hub's requests of every method and path, so even a GET made while checking the input
// would be noticed.
TEST_F(MacThreadModelActionsTest, whatCannotBeSentIsRefusedBeforeAnyRequest)
{
    MacThreadModel& opened = openRead();
    const qsizetype requests = hub.requests().size();
    struct Case {
        const char* name;
        Action act;
        HubError::Kind kind;
    };
    // Starts from a real entry and spoils only the id. Its "../" would alter the request path if
    // the id were put there unchecked.
    MacApprovalRequest malformed = opened.pendingApprovals().first();
    malformed.id = u"../0123456789abcdef0123456789ab"_s;
    const Case cases[] = {
        {"listenModeWithACapital", [](MacThreadModel& m) { return m.setListen(u"On"_s); },
         HubError::Kind::badResponse},
        {"listenModeWithASpace", [](MacThreadModel& m) { return m.setListen(u" on"_s); },
         HubError::Kind::badResponse},
        {"malformedApprovalId", [&](MacThreadModel& m) { return m.answerApproval(malformed, false); },
         HubError::Kind::badResponse},
        {"restartWithNothingToSay", [](MacThreadModel& m) { return m.restart(u"  \n"_s, std::nullopt); },
         HubError::Kind::badResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hubErrorKind(failureOf(c.act(opened))), c.kind);
        EXPECT_FALSE(opened.actionBusy());
    }
    EXPECT_EQ(hub.requests().size(), requests);
    // Two options have the indexes 0 and 1, so 2 and -1 lie just outside the range. Holding
    // reports this by returning no answer, where the actions above throw.
    EXPECT_EQ(runTask(opened.holdAskAnswer(ask(), 2)), std::nullopt) << "no option 2 of two";
    EXPECT_EQ(runTask(opened.holdAskAnswer(ask(), -1)), std::nullopt);
    EXPECT_EQ(hub.requests().size(), requests);

    // Re-paired to the same hub: this thread's model acts no more.
    runTask(model->pair(hubPairing(u"token-2"_s)));
    const Action acts[] = {
        [](MacThreadModel& m) { return m.setPinned(true, sheetConfirmation()); },
        [](MacThreadModel& m) { return m.performAction(u"archive"_s, std::nullopt, sheetConfirmation()); },
        [](MacThreadModel& m) { return m.answerZ5Question(u"r1"_s, {}, std::nullopt, std::nullopt); },
    };
    for (const Action& act : acts)
        EXPECT_EQ(hubErrorKind(failureOf(act(opened))), HubError::Kind::unauthorized);
    // A listen change reports the lost pairing as badResponse, while the three actions above
    // report unauthorized. A caller that tells the two kinds apart has to allow for this.
    EXPECT_EQ(hubErrorKind(failureOf(opened.setListen(u"on"_s))), HubError::Kind::badResponse);
    // Index 0 is a valid option, so the missing answer here is due to the changed pairing and not
    // to the range check.
    EXPECT_EQ(runTask(opened.holdAskAnswer(ask(), 0)), std::nullopt);
    // Only the paths these calls would use are counted, so requests made by the pairing itself do
    // not disturb the result.
    EXPECT_EQ(hub.requests("POST", u"/v1/inbox/pin"_s).size() + hub.requests("POST", u"/v1/z5/action"_s).size()
                  + hub.requests("POST", u"/v1/z5/listen"_s).size() + hub.requests("GET", u"/v1/cards/card_1"_s).size(),
              0);
}

// Walks down the order of sources for the prompt: a given text that is not blank, then the draft,
// then the last user message, and finally a refusal when all are blank.
TEST_F(MacThreadModelActionsTest, aRestartTakesTheGivenTextElseTheDraftElseTheLastUserMessage)
{
    MacThreadModel& opened = openRead({message(u"user"_s, u"first ask"_s, u"m1"_s),
                                       message(u"assistant"_s, u"done"_s, u"m2"_s),
                                       message(u"user"_s, u"  second\nask "_s, u"m3"_s)});
    hub.on("POST", u"/v1/z5/action"_s).reply(acknowledged());
    // The request carries the prompt on one line.
    const auto sentText = [&] {
        return bodyOf(hub.requests("POST", u"/v1/z5/action"_s).last()).value(u"text"_s).toString();
    };

    // The line break inside the draft becomes one space and the ends are trimmed, so " fix
    // the\r\ntests " is sent as "fix the tests".
    opened.setDraft(u" fix the\r\ntests "_s);
    runTask(opened.restart(u"  "_s, std::nullopt));
    EXPECT_EQ(sentText(), u"fix the tests"_s) << "a blank text gives way to the draft";
    EXPECT_TRUE(opened.draft().isEmpty()) << "the draft became the prompt";

    // Typed while the restart ran: the user's next message, not the prompt that went.
    opened.setDraft(u"go on"_s);
    hub.on("POST", u"/v1/z5/action"_s).reply(acknowledged().held());
    QCoro::Task<> restarting = opened.restart(std::nullopt, std::nullopt);
    // Once the hub holds the request, its body is fixed with "go on". Changing the draft before
    // this point could change the prompt that is sent.
    ASSERT_TRUE(hub.waitForHeld(1));
    opened.setDraft(u"go on, then stop"_s);
    hub.releaseHeld();
    runTask(std::move(restarting));
    EXPECT_EQ(sentText(), u"go on"_s);
    // The draft is emptied only if it is still the text that was sent. Here it had changed
    // meanwhile, so it has to survive.
    EXPECT_EQ(opened.draft(), u"go on, then stop"_s);
    // Puts back a reply that is not held; the restarts below run to their end without anyone
    // releasing them.
    hub.on("POST", u"/v1/z5/action"_s).reply(acknowledged());

    opened.setDraft(u"keep me"_s);
    // A given text wins over the draft and leaves it alone, because the draft was not what was
    // sent.
    runTask(opened.restart(u"other"_s, std::nullopt));
    EXPECT_EQ(sentText(), u"other"_s);
    EXPECT_EQ(opened.draft(), u"keep me"_s);

    opened.setDraft(QString());
    // restartPrompt() trims the ends but keeps the inner line break; the break turns into a space
    // only in the request, as the next check shows.
    EXPECT_EQ(opened.restartPrompt(), u"second\nask"_s);
    runTask(opened.restart(std::nullopt, std::nullopt));
    EXPECT_EQ(sentText(), u"second ask"_s);
    EXPECT_FALSE(bodyOf(hub.requests("POST", u"/v1/z5/action"_s).last()).contains(u"confirmed"_s))
        << "a text-less restart is not confirmed by the model either";

    // Only the last user message counts, blank or not.
    QJsonObject photoOnly = message(u"user"_s, u"\u200B"_s, u"m4"_s);
    // The text is a single zero-width space, which has to count as blank although the string is
    // not empty. The image alone does not supply a prompt.
    photoOnly.insert(u"content"_s, QJsonArray{QJsonObject{{u"type"_s, u"image"_s}, {u"asset"_s, u"a1"_s}}});
    hub.on("GET", u"/v1/thread"_s)
        .reply(HubReply::json(
            QJsonObject{{u"messages"_s, QJsonArray{message(u"user"_s, u"first ask"_s, u"m1"_s), photoOnly}}}));
    advance(20);
    runTask(opened.load());
    // Makes sure the new history has replaced the old one; otherwise the prompt below would still
    // come from the three earlier messages.
    ASSERT_EQ(opened.messages().size(), 2);
    // The earlier "first ask" must not be used in place of the blank last message, so there is no
    // prompt at all.
    EXPECT_EQ(opened.restartPrompt(), std::nullopt);
    const qsizetype sent = posts(u"/v1/z5/action"_s);
    EXPECT_EQ(hubErrorKind(failureOf(opened.restart(std::nullopt, std::nullopt))), HubError::Kind::badResponse);
    EXPECT_EQ(posts(u"/v1/z5/action"_s), sent);
}

TEST_F(MacThreadModelActionsTest, aListenChangeReadsTheThreadAgainAtOnce)
{
    MacThreadModel& opened = openRead();
    hub.on("POST", u"/v1/z5/listen"_s).reply(acknowledged());
    const qsizetype reads = hub.requests("GET", u"/v1/thread"_s).size();
    // Moves the clock past the time of the first load. Without this step lastRead() would equal
    // uptime() even if nothing had been read again.
    advance(1);
    runTask(opened.setListen(u"auto"_s));
    EXPECT_EQ(bodyOf(hub.requests("POST", u"/v1/z5/listen"_s).first()), withThread({{u"listen"_s, u"auto"_s}}));
    // setListen() ends only after its own read, so the extra GET is already counted when the task
    // returns.
    EXPECT_EQ(hub.requests("GET", u"/v1/thread"_s).size(), reads + 1);
    EXPECT_EQ(opened.lastRead(), clock.uptime()) << "read again, not merely made due";
    EXPECT_FALSE(opened.actionBusy());
}

TEST_F(MacThreadModelActionsTest, anAnswerArrivingAfterThePairingMovedChangesNothing)
{
    MacThreadModel& opened = openRead();
    hub.on("POST", u"/v1/inbox/pin"_s).reply(HubReply::status(200).held());
    QCoro::Task<> pinning = opened.setPinned(true, std::nullopt);
    // The request must have reached the hub before the pairing changes; otherwise the action could
    // be refused up front and the late reply would not be tested.
    ASSERT_TRUE(hub.waitForHeld(1));
    EXPECT_TRUE(opened.actionBusy());
    runTask(model->pair(hubPairing(u"token-2"_s)));
    hub.releaseHeld();
    // Runs the coroutine to its end, so the checks below see its final state. Whatever it throws
    // is ignored, since only the unchanged pin and the cleared busy flag matter here.
    failureOf(std::move(pinning));  // a cancellation, as the connection was replaced
    EXPECT_FALSE(opened.isPinned());
    EXPECT_FALSE(opened.card().pinned);
    EXPECT_FALSE(opened.actionBusy());
}

TEST_F(MacThreadModelActionsTest, twoAnswersToOneQuestionCarryTwoAttempts)
{
    MacThreadModel& opened = openRead();
    hub.on("POST", u"/v1/z5/action"_s).reply(acknowledged());
    const QMap<QString, QStringList> answers{{u"q"_s, {u"A"_s, u"B"_s}}};
    // The two calls differ in revision and confirmation only: first no revision with the sheet's
    // consent, then an empty revision without consent. Neither body should carry a revision.
    runTask(opened.answerZ5Question(u"r1"_s, answers, std::nullopt, sheetConfirmation()));
    runTask(opened.answerZ5Question(u"r1"_s, answers, u""_s, std::nullopt));
    const QList<HubRequest> sent = hub.requests("POST", u"/v1/z5/action"_s);
    ASSERT_EQ(sent.size(), 2);
    const QJsonObject first = bodyOf(sent[0]);
    const QJsonObject second = bodyOf(sent[1]);
    // Equal answers to the same request still get separate attempt ids, so the id belongs to the
    // call and not to its content.
    EXPECT_NE(first.value(u"attempt"_s), second.value(u"attempt"_s));
    EXPECT_EQ(first.value(u"attempt"_s).toString(), first.value(u"attempt"_s).toString().toLower());
    EXPECT_EQ(first.value(u"confirmed"_s), QJsonValue(true));
    EXPECT_FALSE(second.contains(u"confirmed"_s));
    EXPECT_FALSE(second.contains(u"revision"_s)) << "an empty revision is left out";
    EXPECT_EQ(second.value(u"answers"_s), QJsonValue(QJsonObject{{u"q"_s, QJsonArray{u"A"_s, u"B"_s}}}));
}

TEST_F(MacThreadModelActionsTest, aHeldCardAnswerGoesOnlyUnderThePairingItWasHeldIn)
{
    MacThreadModel& opened = openRead();
    // The card id matches but the thread does not, and holding gives no answer. The card the hub
    // returns decides this, not the one the model was given.
    hub.on("GET", u"/v1/cards/card_1"_s).reply(HubReply::json(askCard(u"z5:other"_s)));
    EXPECT_EQ(runTask(opened.holdAskAnswer(ask(), 1)), std::nullopt) << "a card of another thread";

    hub.on("GET", u"/v1/cards/card_1"_s).reply(HubReply::json(askCard(Thread)));
    const std::optional<HeldCardAnswer> held = runTask(opened.holdAskAnswer(ask(), 1));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->option, u"No"_s);
    EXPECT_EQ(held->index, 1);
    // The answer carries the pairing under which it was held. The send at the end of the test is
    // refused by this value.
    EXPECT_EQ(held->pairing, hubPairing());
    EXPECT_TRUE(hub.requests("POST", u"/v1/cards/card_1/answer"_s).isEmpty()) << "holding sends nothing";

    // The first attempt's reply is lost: the card still waits, so the answer is not proven.
    hub.on("POST", u"/v1/cards/card_1/answer"_s).reply(HubReply::closeBeforeHeaders());
    // The question has to be pending before the send, so that its absence afterwards is an effect
    // of the send.
    ASSERT_TRUE(opened.pendingAsk());
    // An unproven answer is reported as false and not thrown, unlike a restart whose reply is
    // lost. The thread becomes due for a read, which can show what the hub took.
    EXPECT_FALSE(runTask(opened.sendHeldAnswer(*held)));
    EXPECT_TRUE(std::isinf(opened.lastRead()));
    EXPECT_FALSE(opened.pendingAsk()) << "answered here, whatever the hub proved";
    ASSERT_EQ(hub.requests("POST", u"/v1/cards/card_1/answer"_s).size(), 1);

    // Sent again once the user confirms again: the pairing is checked, then it goes as the same
    // answer, under the key and request id of its first send, so the hub cannot take it twice.
    const QByteArray answered =
        QJsonDocument(QJsonObject{{u"id"_s, u"card_1"_s}, {u"state"_s, u"answered"_s}, {u"index"_s, 1},
                                  {u"origin"_s, u"studio"_s}, {u"thread"_s, Thread}})
            .toJson(QJsonDocument::Compact);
    hub.on("POST", u"/v1/cards/card_1/answer"_s).reply(HubReply::status(200).body(answered, "application/json"));
    EXPECT_TRUE(runTask(opened.sendHeldAnswer(*held)));
    const QList<HubRequest> sent = hub.requests("POST", u"/v1/cards/card_1/answer"_s);
    ASSERT_EQ(sent.size(), 2);
    // Key and body, request id included, come from the held answer and are not made anew for each
    // send. Creating either at send time would make the second send look like a new answer.
    EXPECT_EQ(sent.first().header("Idempotency-Key"), sent.last().header("Idempotency-Key"));
    EXPECT_EQ(sent.first().body, sent.last().body);
    const QJsonObject body = bodyOf(sent.last());
    EXPECT_EQ(body.value(u"index"_s), QJsonValue(1));
    EXPECT_EQ(body.value(u"confirmed"_s), QJsonValue(true));
    EXPECT_EQ(body.value(u"requestId"_s), QJsonValue(held->requestId));

    // Re-paired with a new token at the same address: the held answer never goes.
    runTask(model->pair(hubPairing(u"token-2"_s)));
    // Waits until the new pairing has a client, so that the refusal below comes from the held
    // answer's old pairing and not from a missing connection.
    ASSERT_TRUE(TestHub::spinUntil([&] { return model->client().has_value(); }));
    // A fresh model belongs to the new pairing and may act under it. The old answer is still
    // refused, which shows that the check uses the pairing stored in the answer.
    MacThreadModel reopened(threadCard(), model.get(), &clock);
    EXPECT_EQ(hubErrorKind(failureOf(reopened.sendHeldAnswer(*held))), HubError::Kind::unauthorized);
    EXPECT_EQ(hub.requests("POST", u"/v1/cards/card_1/answer"_s).size(), 2);
}
