/*
 * Plays the thread side of a hub for tests: three made-up threads on two machines, one pending
 * approval and one pending question card. The constructor fills the threads and registers the
 * routes on the given TestHub, whose handlers then read or change this object's state. Reads build
 * their JSON afresh from the thread list and the two answered flags, so an answer, rename or
 * archive shows in the next read. Delivery of a card answer goes through the TalkPeer, while tells
 * are only observed through the hub's signal and added to their thread. The handlers keep a
 * pointer to this object and a reference to the TalkPeer, so both must outlive the last request
 * the hub answers.
 */
#include "support/ThreadsPeer.h"

#include "support/AttentionJson.h"
#include "support/PhotoSamples.h"
#include "support/TalkPeer.h"
#include "support/ThreadJson.h"

#include <QDateTime>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

// Used both in the message of t3 and in the asset route, so the picture that the message names can
// be fetched.
const QString DiagramAsset = u"demo-diagram"_s;

double secondsNow()
{
    // Dividing as double keeps the milliseconds: 1500 ms gives 1.5.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QJsonObject bodyOf(const HubRequest& request)
{
    // A body that is not a JSON object gives an empty object, so later lookups yield empty strings
    // and defaults instead of failing.
    return QJsonDocument::fromJson(request.body).object();
}

// Values in `more` win over those already in `object`, which is how the fixed defaults of the
// shared JSON builders are replaced.
QJsonObject with(QJsonObject object, const QJsonObject& more)
{
    for (auto key = more.constBegin(); key != more.constEnd(); ++key)
        object.insert(key.key(), key.value());
    return object;
}

HubReply nullReply()
{
    // The body is the bare JSON value null, which a QJsonObject cannot express, so it is written
    // as text.
    HubReply reply = HubReply::status(200);
    reply.body("null", "application/json");
    return reply;
}

HubReply unknownThread()
{
    return HubReply::error(404, u"unknown_thread"_s, u"no such thread"_s);
}

QJsonObject ok()
{
    return QJsonObject{{u"ok"_s, true}};
}

QString machineName(const QString& origin)
{
    // Every origin other than "laptop" is given the name Studio.
    return origin == "laptop"_L1 ? u"Laptop"_s : u"Studio"_s;
}

}  // namespace

ThreadsPeer::ThreadsPeer(TestHub& hub, TalkPeer& talk, std::function<bool(const HubRequest&)> authorised)
    : m_hub(hub)
{
    // Read once, so the ages of the threads are exact relative to each other: t1 is one minute
    // old, t2 ten minutes, t3 an hour.
    const double now = secondsNow();
    const auto message = [](const char* role, const QString& text, const QString& id) {
        return detailjson::message(QLatin1StringView(role), text, id);
    };
    QJsonObject diagram = message("assistant", u"The build graph, as a picture:"_s, u"t3-m3"_s);
    // The picture is an extra content list beside the plain text, which stays in the message.
    diagram.insert(u"content"_s, QJsonArray{QJsonObject{{u"type"_s, u"image"_s},
                                                        {u"asset"_s, DiagramAsset},
                                                        {u"name"_s, u"diagram.png"_s},
                                                        {u"alt"_s, u"The build graph"_s}}});
    // The ids are not free to change: inbox(), approvals(), cards() and the card answer name
    // laptop's t1 and t2 directly. t1 waits for the approval and t2 for the card, while t3 needs
    // nothing.
    m_threads = {
        {u"laptop"_s, u"t1"_s, u"Fix the build"_s, u"claude"_s, u"needs"_s, now - 60, false, false, false,
         QJsonArray{message("user", u"The build fails on the runner. Find out why."_s, u"t1-m1"_s),
                    message("assistant", u"A stale cache breaks it. Clearing it needs your approval."_s, u"t1-m2"_s)}},
        {u"laptop"_s, u"t2"_s, u"Write the release notes"_s, u"codex"_s, u"needs"_s, now - 600, false, false, false,
         QJsonArray{message("user", u"Draft the release notes for this week."_s, u"t2-m1"_s),
                    message("assistant", u"The draft is ready. One question is on the card below."_s, u"t2-m2"_s)}},
        {u"studio"_s, u"t3"_s, u"Tour the markdown"_s, u"claude"_s, u"idle"_s, now - 3600, false, false, false,
         QJsonArray{message("user", u"Show me every kind of block you can write."_s, u"t3-m1"_s),
                    message("assistant", markdownText(), u"t3-m2"_s), diagram}},
    };

    // Registers two routes for one path. The hub tries the newest route first, so an authorised
    // request meets the real answer and any other falls through to the 401. Registering them the
    // other way round would refuse every request.
    const auto serve = [&](const QByteArray& method, const QString& path, bool prefix,
                           std::function<HubReply(const HubRequest&)> answer) {
        const HubReply refusal = HubReply::error(401, u"unauthorized"_s, u"wrong or missing token"_s);
        (prefix ? hub.onPrefix(method, path) : hub.on(method, path)).reply(refusal);
        (prefix ? hub.onPrefix(method, path) : hub.on(method, path)).when(authorised).answer(std::move(answer));
    };
    const QJsonObject listed = historyjson::machines(machines());
    // The list is captured by value because the handler runs long after the constructor's locals
    // are gone.
    serve("GET", u"/v1/machines"_s, false, [listed](const HubRequest&) { return HubReply::json(listed); });
    const QJsonObject catalog{{u"projects"_s, QJsonArray{QJsonObject{{u"id"_s, u"corvane"_s}, {u"name"_s, u"corvane"_s}}}},
                              {u"agents"_s, QJsonArray{QJsonObject{{u"runtime"_s, u"cli"_s},
                                                                   {u"instance"_s, u"claude"_s},
                                                                   {u"models"_s, QJsonArray{QJsonObject{
                                                                                     {u"id"_s, u"opus"_s},
                                                                                     {u"name"_s, u"Opus"_s}}}}}}},
                              {u"rev"_s, u"r1"_s}};
    // The prefix covers the catalog of any machine, known or not; other calls below this path get
    // a 404.
    serve("GET", u"/v1/machines/"_s, true, [catalog](const HubRequest& request) {
        return request.path.endsWith(u"/catalog"_s) ? HubReply::json(catalog)
                                                    : HubReply::error(404, u"not_found"_s, u"no such machine call"_s);
    });
    serve("GET", u"/v1/threads"_s, false, [this](const HubRequest& request) { return threads(request); });
    serve("GET", u"/v1/thread"_s, false, [this](const HubRequest& request) { return thread(request); });
    serve("GET", u"/v1/inbox"_s, false, [this](const HubRequest&) { return inbox(); });
    serve("GET", u"/v1/approvals"_s, false, [this](const HubRequest&) { return approvals(); });
    serve("GET", u"/v1/cards"_s, false, [this](const HubRequest& request) { return cards(request); });
    serve("GET", u"/v1/cards/"_s + QLatin1StringView(CardId), false, [this](const HubRequest&) { return card(); });
    serve("GET", u"/v1/assets/"_s + DiagramAsset, false, [](const HubRequest&) {
        HubReply image = HubReply::status(200);
        image.body(encodedImage(samplePhoto(QSize(480, 270), 7), "png"), "image/png");
        return image;
    });
    serve("GET", u"/v1/z5/detail"_s, false, [](const HubRequest&) { return nullReply(); });
    serve("GET", u"/v1/z5/questions"_s, false, [](const HubRequest&) { return nullReply(); });
    serve("POST", u"/v1/z5/action"_s, false, [this](const HubRequest& request) { return workspaceAction(request); });
    serve("POST", u"/v1/approvals/"_s, true, [this](const HubRequest& request) { return answerApproval(request); });
    serve("POST", u"/v1/inbox/"_s, true, [this](const HubRequest& request) { return inboxAction(request); });
    const QString cardAnswer = u"/v1/cards/"_s + QLatin1StringView(CardId) + u"/answer"_s;
    serve("POST", cardAnswer, false, [this, &talk](const HubRequest& request) {
        const QJsonObject body = bodyOf(request);
        // A missing or non-numeric index becomes -1 and is refused by the same range check as one
        // that is too large. The upper limit comes from the options the card itself shows.
        const int index = body.value(u"index"_s).toInt(-1);
        if (index < 0 || index >= askBlock().value(u"options"_s).toArray().size())
            return HubReply::error(400, u"bad_index"_s, u"no such option"_s);
        // The state changes only inside this callback, so a refused index leaves the card pending.
        // The key handed in goes into the receipt.
        return talk.deliver(request, [&](const QString& key) {
            QJsonObject receipt = TalkPeer::receiptOf("settled", "card_answer", key);
            const QJsonObject settled{{u"id"_s, QLatin1StringView(CardId)}, {u"state"_s, u"answered"_s},
                                      {u"index"_s, index},                 {u"origin"_s, u"laptop"_s},
                                      {u"thread"_s, u"t2"_s}};
            // The receipt repeats the thread, card id and index of the answer, so these must stay
            // in step with `settled` above.
            receipt = with(receipt, {{u"origin"_s, u"laptop"_s}, {u"thread"_s, u"t2"_s},
                                     {u"requestId"_s, QLatin1StringView(CardId)}, {u"index"_s, index},
                                     {u"state"_s, u"answered"_s}});
            m_cardAnswered = true;
            return TalkPeer::Answer{200, with(settled, {{u"receipt"_s, receipt}})};
        });
    });
    // This only listens; no route for tells is registered here. Using m_context as the receiver
    // ends the connection when that object is destroyed.
    QObject::connect(&hub, &TestHub::requestReceived, &m_context, [this](const HubRequest& request) {
        if (request.method == "POST" && request.path == "/v1/tell"_L1)
            noteTell(request);
    });
}

QJsonArray ThreadsPeer::machines()
{
    return {historyjson::machine(u"laptop"_s, machineName(u"laptop"_s)),
            historyjson::machine(u"studio"_s, machineName(u"studio"_s))};
}

// Fixed copies of the starting titles and agents in m_threads. A rename changes the thread but not
// these, and a change to the starting threads has to be repeated here.
QJsonArray ThreadsPeer::sessionCards()
{
    const auto card = [](const QString& origin, const QString& thread, const QString& label, const QString& agent) {
        return QJsonObject{{u"origin"_s, origin}, {u"thread"_s, thread},   {u"label"_s, label},
                           {u"agent"_s, agent},   {u"route"_s, u"tmux"_s}, {u"online"_s, true},
                           {u"machine"_s, machineName(origin)}};
    };
    return {card(u"laptop"_s, u"t1"_s, u"Fix the build"_s, u"claude"_s),
            card(u"laptop"_s, u"t2"_s, u"Write the release notes"_s, u"codex"_s),
            card(u"studio"_s, u"t3"_s, u"Tour the markdown"_s, u"claude"_s)};
}

QString ThreadsPeer::markdownText()
{
    return u"# Every block\n\n"
           "A paragraph with **bold**, *italic*, `inline code` and a [link to the guide](https://example.com/guide).\n\n"
           "## Lists\n\n"
           "- First item\n"
           "- Second item\n\n"
           "1. Step one\n"
           "2. Step two\n\n"
           "- [x] Done task\n"
           "- [ ] Open task\n\n"
           "> A quoted line.\n\n"
           "```bash\n"
           "cmake --build build\n"
           "```\n\n"
           "| Column | Value |\n"
           "| --- | --- |\n"
           "| One | 1 |\n\n"
           "---\n\n"
           "The last paragraph."_s;
}

// Both origin and id must match. The pointer leads into m_threads, so changes through it are seen
// by later reads, and it must not be kept across anything that adds or removes threads.
ThreadsPeer::Thread* ThreadsPeer::find(const QString& origin, const QString& thread)
{
    for (Thread& each : m_threads) {
        if (each.origin == origin && each.id == thread)
            return &each;
    }
    return nullptr;
}

ThreadsPeer::Thread* ThreadsPeer::named(const QJsonObject& body)
{
    // A missing origin or thread becomes an empty string, which matches none of the threads, so
    // callers get nullptr.
    return find(body.value(u"origin"_s).toString(), body.value(u"thread"_s).toString());
}

HubReply ThreadsPeer::threads(const HubRequest& request) const
{
    const QString origin = request.queryItem(u"origin").value_or(QString());
    const QString archived = request.queryItem(u"archived").value_or(u"active"_s);
    QJsonArray rows;
    for (const Thread& each : m_threads) {
        // "all" shows everything, "archived" only archived threads, and any other value only the
        // rest. With the default "active", an archived thread compares false with true and is left
        // out.
        const bool shown = archived == "all"_L1 || (archived == "archived"_L1) == each.archived;
        if (each.origin != origin || !shown)
            continue;
        rows.append(with(historyjson::row(each.id, each.at, each.title),
                         {{u"agent"_s, each.agent}, {u"project"_s, u"corvane"_s}, {u"phase"_s, each.phase},
                          {u"archived"_s, each.archived}, {u"pinned"_s, each.pinned}, {u"settled"_s, each.settled}}));
    }
    // The empty cursor marks this as the last page; all rows always fit in one.
    return HubReply::json(historyjson::page(origin, rows, {}, archived));
}

HubReply ThreadsPeer::thread(const HubRequest& request)
{
    const Thread* found = find(request.queryItem(u"origin").value_or(QString()),
                               request.queryItem(u"thread").value_or(QString()));
    if (!found)
        return unknownThread();
    // The status follows the thread's phase, not the two answered flags.
    return HubReply::json(detailjson::reply(found->messages, found->phase == "needs"_L1 ? u"waiting"_s : u"idle"_s));
}

HubReply ThreadsPeer::inbox() const
{
    QJsonArray needing;
    for (const Thread& each : m_threads) {
        // t1 needs attention until its approval is answered and t2 until its card is, so t3 is
        // never listed. Settling a thread hides it even while its question is still open.
        const bool needs = (each.id == "t1"_L1 && !m_approvalAnswered) || (each.id == "t2"_L1 && !m_cardAnswered);
        if (!needs || each.settled)
            continue;
        needing.append(attentionjson::thread(each.id, u"needs"_s,
                                             {{u"origin"_s, each.origin}, {u"title"_s, each.title},
                                              {u"agent"_s, each.agent}, {u"machine"_s, machineName(each.origin)},
                                              {u"at"_s, qint64(each.at)}, {u"pinned"_s, each.pinned}}));
    }
    return HubReply::json(attentionjson::inbox(needing));
}

HubReply ThreadsPeer::approvals() const
{
    QJsonArray pending;
    if (!m_approvalAnswered) {
        // Worked out anew on each read, so the approval stays an hour away from this time however
        // long a test runs.
        const qint64 inAnHour = qint64(secondsNow()) + 3600;
        pending.append(with(attentionjson::approval(QLatin1StringView(ApprovalId), u"t1"_s, inAnHour),
                            {{u"origin"_s, u"laptop"_s},
                             {u"desktop_approve"_s, true},
                             {u"input_text"_s, u"rm -rf build/cache && cmake --build build --parallel 4"_s}}));
    }
    return HubReply::json(attentionjson::approvals(pending));
}

QJsonObject ThreadsPeer::askBlock() const
{
    // The state is taken from m_cardAnswered here, so the listing and the single card cannot
    // disagree about it.
    return with(viewsjson::askBlock({u"1.4.0"_s, u"1.3.1"_s, u"2.0.0"_s}, m_cardAnswered ? u"answered"_s : u"pending"_s),
                {{u"question"_s, u"Which version do the notes announce?"_s}});
}

HubReply ThreadsPeer::cards(const HubRequest& request) const
{
    // A missing query item is an empty optional and compares unequal, so a request without origin
    // or thread gets the empty listing.
    const bool asking = request.queryItem(u"origin") == u"laptop"_s && request.queryItem(u"thread") == u"t2"_s;
    if (!asking || m_cardAnswered)
        return HubReply::json(viewsjson::emptyListing());
    const QJsonObject card{{u"id"_s, QLatin1StringView(CardId)},
                           {u"text"_s, u"Which version do the notes announce?"_s},
                           {u"content"_s, QJsonArray{askBlock()}}};
    return HubReply::json(QJsonObject{{u"pending"_s, QJsonArray{card}}, {u"cards"_s, QJsonArray{card}}});
}

// Unlike the listing, this still returns the card once it is answered, with its state changed to
// answered.
HubReply ThreadsPeer::card() const
{
    return HubReply::json(with(viewsjson::cardDetail(u"t2"_s, m_cardAnswered ? u"answered"_s : u"pending"_s),
                               {{u"origin"_s, u"laptop"_s},
                                {u"message"_s, QJsonObject{{u"content"_s, QJsonArray{askBlock()}}}}}));
}

HubReply ThreadsPeer::answerApproval(const HubRequest& request)
{
    const QString expected = u"/v1/approvals/"_s + QLatin1StringView(ApprovalId) + u"/answer"_s;
    // The route matches by prefix, so the full path is checked here. A second answer gets the same
    // 404 as an unknown id, because the approval is no longer pending.
    if (request.path != expected || m_approvalAnswered)
        return HubReply::error(404, u"not_found"_s, u"no such pending approval"_s);
    const QString decision = bodyOf(request).value(u"decision"_s).toString();
    // Checked before any state changes, so a bad decision leaves the approval open for another
    // try.
    if (decision != "approve"_L1 && decision != "deny"_L1)
        return HubReply::error(400, u"bad_decision"_s, u"approve or deny"_s);
    // Set before the event goes out, so that a client reading again because of it finds no pending
    // approval.
    m_approvalAnswered = true;
    // As a hub does: whoever shows the approvals reads them again.
    m_hub.pushEvent("event: approval\ndata: {\"id\":\"" + QByteArray(ApprovalId) + "\",\"state\":\"answered\"}\n\n");
    return HubReply::json(ok());
}

HubReply ThreadsPeer::inboxAction(const HubRequest& request)
{
    const QJsonObject body = bodyOf(request);
    Thread* found = named(body);
    if (!found)
        return unknownThread();
    // Takes the last part of the path: "/v1/inbox/pin" gives "pin". A snooze is acknowledged but
    // changes nothing, and a pin request without a `pinned` value unpins the thread.
    const QString action = request.path.section(u'/', -1);
    if (action == "pin"_L1)
        found->pinned = body.value(u"pinned"_s).toBool();
    else if (action == "settle"_L1)
        found->settled = true;
    else if (action != "snooze"_L1)
        return HubReply::error(404, u"not_found"_s, u"no such inbox action"_s);
    return HubReply::json(ok());
}

HubReply ThreadsPeer::workspaceAction(const HubRequest& request)
{
    const QJsonObject body = bodyOf(request);
    Thread* found = named(body);
    if (!found)
        return unknownThread();
    const QString action = body.value(u"action"_s).toString();
    // The title is stored trimmed. A blank rename or an action not named here changes nothing and
    // is still answered with ok, provided the thread exists.
    if (action == "rename"_L1 && !body.value(u"text"_s).toString().trimmed().isEmpty())
        found->title = body.value(u"text"_s).toString().trimmed();
    else if (action == "archive"_L1 || action == "unarchive"_L1)
        found->archived = action == "archive"_L1;
    return HubReply::json(ok());
}

void ThreadsPeer::noteTell(const HubRequest& request)
{
    const std::optional<QByteArray> key = request.header("idempotency-key");
    // A tell sent again with the same key is ignored, so a retry does not add its message twice.
    if (!key || m_toldKeys.contains(*key))
        return;
    // The key is noted before the body is looked at, so it counts as used even when the thread is
    // unknown or the text blank.
    m_toldKeys.insert(*key);
    const QJsonObject body = bodyOf(request);
    Thread* found = named(body);
    if (!found || body.value(u"text"_s).toString().trimmed().isEmpty())
        return;
    // The size of the key set grows with each new key, which keeps the ids distinct: a first tell
    // to t1 gives "t1-told-1", and a second to t2 gives "t2-told-2".
    QJsonObject told = detailjson::message(u"user"_s, body.value(u"text"_s).toString(),
                                           u"%1-told-%2"_s.arg(found->id).arg(m_toldKeys.size()));
    // Replaces the builder's fixed time with the present one. The thread's own `at` is left as it
    // was.
    told.insert(u"at"_s, secondsNow());
    found->messages.append(told);
}
