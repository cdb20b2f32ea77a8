/*
 * Exercises the new-thread form from loading machines and catalogs to posting a start and wording
 * its failures, against a local test hub. pairedForm puts a form on a paired hub model, and
 * readyForm goes on to load machine m1, its catalog and a message, so a test changes only the
 * routes it cares about. A reply set later on a route is what the following requests get. Where
 * timing matters, a test holds a reply, acts while the call is suspended, then releases it and
 * runs the task to its end.
 */
#include "threads/MacNewThreadModel.h"

#include "NewThreadJson.h"
#include "ThreadHistoryFixture.h"
#include "hub/HubError.h"
#include "hub/HubTransportError.h"
#include "hub/MacStartedThread.h"
#include "hub/StartedThread.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QSignalSpy>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// One project, one agent and one model, so a load has a single possible pick for each.
const QJsonObject OneAgentCatalog = newthreadjson::catalog({u"p1"_s}, {newthreadjson::agent(u"claude"_s, {u"opus"_s})});

// The three picks that a catalog can change, compared as one value so that a failed check shows
// them together.
struct Choices {
    std::optional<QString> project;
    std::optional<QString> agent;
    std::optional<QString> model;
    bool operator==(const Choices&) const = default;
};

// Lets GoogleTest print a mismatch as project/agent/model, with none for an unset pick, instead of
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Choices& choices)
{
    const auto text = [](const std::optional<QString>& value) { return value ? value->toStdString() : "none"; };
    return out << text(choices.project) << "/" << text(choices.agent) << "/" << text(choices.model);
}

// A new-thread form on a hub model paired with the local test hub; this Mac's machine is "mac".
class MacNewThreadModelTest : public ThreadHistoryFixture {
protected:
    // The state route is in place before a test body runs, so the hub model already knows this
    // Mac's machine once it is paired.
    MacNewThreadModelTest() { serveState({}); }

    // The hub's state with these keys added; in force from the next state read.
    void serveState(const QJsonObject& extra)
    {
        // Starts from the base state on each call, so keys added by an earlier call do not linger.
        // The extra keys go in last and can replace those set before them.
        QJsonObject state = stateJson();
        state.insert(u"you"_s, u"mac"_s);
        for (auto it = extra.begin(); it != extra.end(); ++it)
            state.insert(it.key(), it.value());
        hub.on("GET", u"/v1/state"_s).reply(HubReply::json(state));
    }
    void serveMachineList(const QJsonArray& list)
    {
        hub.on("GET", u"/v1/machines"_s).reply(HubReply::json(historyjson::machines(list)));
    }
    // The origin goes into the path unencoded, so it has to be an id that needs no escaping.
    HubRoute& onCatalog(const QString& origin) { return hub.on("GET", u"/v1/machines/"_s + origin + u"/catalog"_s); }
    HubRoute& onStart() { return hub.on("POST", u"/v1/threads"_s); }
    void serveSessions(const QJsonArray& cards)
    {
        hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(QJsonObject{{u"sessions"_s, cards}}));
    }
    qsizetype requestsOf(QByteArrayView method, const QString& path) const { return hub.requests(method, path).size(); }

    // Makes a new form on each call and destroys the one before, so an earlier reference must not
    // be used afterwards. It loads no machines itself.
    MacNewThreadModel& pairedForm()
    {
        startPaired();
        form = std::make_unique<MacNewThreadModel>(model.get());
        return *form;
    }

    // A paired form on machine "m1" with its one-agent catalog and a message: ready to start.
    MacNewThreadModel& readyForm()
    {
        serveMachineList({newthreadjson::machine(u"m1"_s)});
        onCatalog(u"m1"_s).reply(HubReply::json(OneAgentCatalog));
        pairedForm();
        runTask(form->loadMachines());
        form->setMessage(u"Fix the build"_s);
        // EXPECT is used because ASSERT returns without a value and would not compile in a
        // function that returns a reference.
        EXPECT_TRUE(form->canStart());
        return *form;
    }

    // Answers the receipt lookup of the next start's key with a delivered start of origin/thread.
    void answerReceiptLookup(const QString& origin, const QString& thread)
    {
        // The key is made inside start, so its receipt route can't be set up beforehand; it is
        // added when the POST arrives. The handler stays connected, so each later start in the
        // same test gets a route for its own key as well.
        QObject::connect(&hub, &TestHub::requestReceived, &hub, [this, origin, thread](const HubRequest& request) {
            if (request.method != "POST" || request.path != u"/v1/threads"_s)
                return;
            const QByteArray key = request.header("Idempotency-Key").value_or(QByteArray());
            const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
            // The receipt holds the SHA-256 of the key in hex, which ties it to the one start that
            // sent that key.
            const QJsonObject receipt{{u"outcome"_s, u"delivered"_s},
                                      {u"route"_s, u"start"_s},
                                      {u"origin"_s, origin},
                                      {u"thread"_s, thread},
                                      {u"at"_s, u"2026-01-02T03:04:05Z"_s},
                                      {u"keySha256"_s, QString::fromLatin1(digest)}};
            hub.on("GET", u"/v1/delivery-receipts/"_s + QString::fromLatin1(key)).reply(HubReply::json(receipt));
        });
    }

    Choices choices() const { return {form->project(), form->agent(), form->model()}; }

    // The form holds a plain pointer to the hub model. As a member of the derived class it is
    // destroyed before the base fixture's members.
    std::unique_ptr<MacNewThreadModel> form;
};

}  // namespace

// Machines that can't start threads are passed over, so in the first case the choice is a and not
// off. When none qualifies the first in the list is taken all the same, and an empty list leaves
// nothing chosen.
TEST_F(MacNewThreadModelTest, choosesTheFirstMachineThatCanStartThreads)
{
    const struct {
        const char* name;
        QJsonArray machines;
        std::optional<QString> chosen;
    } cases[] = {
        {"firstStartable",
         {newthreadjson::machine(u"off"_s, false), newthreadjson::machine(u"a"_s), newthreadjson::machine(u"b"_s)},
         u"a"_s},
        {"absentStartCountsAsAllowed",
         {newthreadjson::machine(u"ro"_s, true, true, false), newthreadjson::machine(u"noZ5"_s, true, false),
          newthreadjson::machine(u"ok"_s, true, true, true)},
         u"ok"_s},
        {"noneQualifiesTakesTheFirst",
         {newthreadjson::machine(u"off"_s, false), newthreadjson::machine(u"ro"_s, true, true, false)},
         u"off"_s},
        {"emptyListChoosesNone", {}, std::nullopt},
    };
    // One form goes through all the cases, so each load has to replace the choice that the case
    // before it left. The test sets no catalog reply, because only whether a catalog was asked for
    // counts here.
    pairedForm();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serveMachineList(c.machines);
        // This counts requests of every kind. The requests that come after it are then searched
        // for a path ending in /catalog.
        const qsizetype catalogsBefore = hub.requests().size();
        QSignalSpy loading(form.get(), &MacNewThreadModel::loadingChanged);
        runTask(form->loadMachines());
        EXPECT_EQ(form->machines().size(), c.machines.size());
        EXPECT_EQ(form->machine(), c.chosen);
        // One signal as the flag goes up and one as it comes down; the catalog read within the
        // load adds none.
        EXPECT_EQ(loading.count(), 2);
        EXPECT_FALSE(form->loading());
        const QList<HubRequest> sent = hub.requests().mid(catalogsBefore);
        const bool askedCatalog = std::any_of(
            sent.begin(), sent.end(), [](const HubRequest& request) { return request.path.endsWith(u"/catalog"_s); });
        EXPECT_EQ(askedCatalog, c.chosen.has_value());
    }
}

// A load started while another runs returns without a request of its own. A later load chooses
// from the start again, so the hand-picked b gives way to a.
TEST_F(MacNewThreadModelTest, oneMachineLoadAtATimeAndEachReloadChoosesAgain)
{
    serveMachineList({newthreadjson::machine(u"a"_s), newthreadjson::machine(u"b"_s)});
    onCatalog(u"a"_s).reply(HubReply::json(OneAgentCatalog));
    onCatalog(u"b"_s).reply(HubReply::json(OneAgentCatalog));
    pairedForm();
    // This held list replaces the one set above and keeps the first load suspended while the
    // second is tried.
    hub.on("GET", u"/v1/machines"_s)
        .reply(HubReply::json(historyjson::machines({newthreadjson::machine(u"a"_s), newthreadjson::machine(u"b"_s)}))
                   .held());
    // A QCoro task starts running when it is called, so the request goes out before anything waits
    // for the task.
    QCoro::Task<> first = form->loadMachines();
    ASSERT_TRUE(hub.waitForHeld(1));
    runTask(form->loadMachines());  // returns at once
    EXPECT_TRUE(form->loading());
    hub.releaseHeld();
    runTask(std::move(first));
    EXPECT_EQ(requestsOf("GET", u"/v1/machines"_s), 1);
    EXPECT_EQ(form->machine(), u"a"_s);

    runTask(form->selectMachine(u"b"_s));
    EXPECT_EQ(form->machine(), u"b"_s);
    serveMachineList({newthreadjson::machine(u"a"_s), newthreadjson::machine(u"b"_s)});
    runTask(form->loadMachines());
    EXPECT_EQ(form->machine(), u"a"_s);
}

// Each case restores the same picks, reloads with another catalog and checks which picks survive.
// Every pick is repaired by itself: when p2 is missing from {p9, p1} the project becomes p9, while
// agent and model stay.
TEST_F(MacNewThreadModelTest, aCatalogKeepsTheChoicesItStillOffersAndRepairsTheOthers)
{
    const QJsonObject full =
        newthreadjson::catalog({u"p1"_s, u"p2"_s},
                               {newthreadjson::agent(u"claude"_s, {u"opus"_s, u"sonnet"_s}, {u"sonnet"_s}),
                                newthreadjson::agent(u"codex"_s, {u"gpt"_s, u"mini"_s})});
    const Choices picked{u"p2"_s, u"codex"_s, u"mini"_s};
    // In the second case the picked model left together with its agent, so both fall back, first
    // to the first agent and then to that agent's recent model. With an empty catalog all three
    // picks end unset.
    const struct {
        const char* name;
        QJsonObject catalog;
        Choices repaired;
    } cases[] = {
        {"keepsAll", full, picked},
        {"agentGoneTakesFirstAgentAndItsRecentModel",
         newthreadjson::catalog({u"p2"_s},
                                {newthreadjson::agent(u"claude"_s, {u"opus"_s, u"sonnet"_s}, {u"sonnet"_s})}),
         {u"p2"_s, u"claude"_s, u"sonnet"_s}},
        {"modelGoneTakesTheAgentsFirstRecentModel",
         newthreadjson::catalog({u"p1"_s, u"p2"_s},
                                {newthreadjson::agent(u"codex"_s, {u"gpt"_s, u"nano"_s}, {u"nano"_s})}),
         {u"p2"_s, u"codex"_s, u"nano"_s}},
        {"projectGoneTakesTheFirstProject",
         newthreadjson::catalog({u"p9"_s, u"p1"_s}, full[u"agents"_s].toArray()),
         {u"p9"_s, u"codex"_s, u"mini"_s}},
        {"noProjectsNoAgents", newthreadjson::catalog({}, {}), {}},
    };
    serveMachineList({newthreadjson::machine(u"m1"_s)});
    onCatalog(u"m1"_s).reply(HubReply::json(full));
    pairedForm();
    runTask(form->loadMachines());
    EXPECT_EQ(choices(), (Choices{u"p1"_s, u"claude"_s, u"sonnet"_s}));
    QStringList ids;
    for (const CatalogModel& offered : form->modelsForAgent())
        ids.append(offered.id);
    // The catalog lists these two models the other way round. The recent one moves to the front,
    // which also makes it the initial pick checked above.
    EXPECT_EQ(ids, (QStringList{u"sonnet"_s, u"opus"_s}));

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The catalog of the previous case is still loaded here and may lack these values, as in
        // the third case, where the agent is missing. The setters take them anyway, and the repair
        // happens on the reload.
        form->setProject(picked.project);
        form->setAgent(picked.agent);
        form->setModel(picked.model);
        onCatalog(u"m1"_s).reply(HubReply::json(c.catalog));
        runTask(form->loadMachines());
        EXPECT_EQ(choices(), c.repaired);
        EXPECT_EQ(form->catalog(), Catalog::decode(c.catalog));
    }
}

// A catalog answer counts only if its machine is still the chosen one when it arrives. The answer
// for a is overtaken by the choice of b twice, once as a success and once as a failure, and
// neither its project pa nor its error may show up.
TEST_F(MacNewThreadModelTest, aCatalogOfAMachineNoLongerChosenChangesNothing)
{
    serveMachineList({newthreadjson::machine(u"a"_s), newthreadjson::machine(u"b"_s)});
    onCatalog(u"a"_s).reply(
        HubReply::json(newthreadjson::catalog({u"pa"_s}, {newthreadjson::agent(u"claude"_s, {u"opus"_s})})).held());
    onCatalog(u"b"_s).reply(
        HubReply::json(newthreadjson::catalog({u"pb"_s}, {newthreadjson::agent(u"codex"_s, {u"gpt"_s})})));
    pairedForm();
    QCoro::Task<> loading = form->loadMachines();
    // Waiting here makes sure that the request for a is already at the hub, so b is chosen while
    // that answer is outstanding.
    ASSERT_TRUE(hub.waitForHeld(1));
    runTask(form->selectMachine(u"b"_s));
    hub.releaseHeld();
    runTask(std::move(loading));
    EXPECT_EQ(form->machine(), u"b"_s);
    EXPECT_EQ(choices(), (Choices{u"pb"_s, u"codex"_s, u"gpt"_s}));

    onCatalog(u"a"_s).reply(HubReply::error(500, u"broken"_s, u"Catalog broken"_s).held());
    QCoro::Task<> failing = form->selectMachine(u"a"_s);
    ASSERT_TRUE(hub.waitForHeld(1));
    runTask(form->selectMachine(u"b"_s));
    hub.releaseHeld();
    runTask(std::move(failing));
    EXPECT_EQ(form->problem(), std::nullopt);
    EXPECT_EQ(choices(), (Choices{u"pb"_s, u"codex"_s, u"gpt"_s}));

    // The chosen machine's own failure is shown, and the form keeps what it had.
    serveMachineList({newthreadjson::machine(u"b"_s)});
    onCatalog(u"b"_s).reply(HubReply::error(500, u"broken"_s, u"Catalog broken"_s));
    runTask(form->loadMachines());
    EXPECT_EQ(form->problem(), u"Catalog broken"_s);
    EXPECT_EQ(choices(), (Choices{u"pb"_s, u"codex"_s, u"gpt"_s}));
}

TEST_F(MacNewThreadModelTest, anUnavailableMachineOrABlankMessageCannotStart)
{
    // The blank message includes U+3000, the ideographic space, so blank means more than ASCII
    // spaces. A machine missing from the list is not held back by the form, and its start does
    // reach the hub.
    const struct {
        const char* name;
        QString origin;
        QString message;
        bool canStart;
    } cases[] = {
        {"ready", u"ok"_s, u"Fix the build"_s, true},
        {"blankMessage", u"ok"_s, u" \n\t\u3000"_s, false},
        {"offline", u"off"_s, u"Fix the build"_s, false},
        {"readOnly", u"ro"_s, u"Fix the build"_s, false},
        {"cannotRunAgents", u"noZ5"_s, u"Fix the build"_s, false},
        {"notInTheListPasses", u"elsewhere"_s, u"Fix the build"_s, true},
    };
    serveMachineList({newthreadjson::machine(u"ok"_s), newthreadjson::machine(u"off"_s, false),
                      newthreadjson::machine(u"ro"_s, true, true, false),
                      newthreadjson::machine(u"noZ5"_s, true, false)});
    for (const QString& origin : {u"ok"_s, u"off"_s, u"ro"_s, u"noZ5"_s, u"elsewhere"_s})
        onCatalog(origin).reply(HubReply::json(OneAgentCatalog));
    onStart().reply(HubReply::error(500, u"broken"_s, u"Start broken"_s));
    pairedForm();
    runTask(form->loadMachines());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runTask(form->selectMachine(c.origin));
        form->setMessage(c.message);
        EXPECT_EQ(form->canStart(), c.canStart);
        const qsizetype startsBefore = requestsOf("POST", u"/v1/threads"_s);
        // Every row returns nullopt, because the hub answers each start that gets through with a
        // 500. Only the number of POSTs tells a start refused by the form from one refused by the
        // hub.
        EXPECT_EQ(runTask(form->start(false)), std::nullopt);
        EXPECT_EQ(requestsOf("POST", u"/v1/threads"_s) - startsBefore, c.canStart ? 1 : 0);
    }
}

// The hub's demand for confirmation is a state of the form and not a problem text. It belongs to
// the content that was sent: setting a field to the value it already has keeps it, while an edit
// or a successful start clears it.
TEST_F(MacNewThreadModelTest, aConfirmationAppliesOnlyToTheFormAsSent)
{
    readyForm();
    form->setMessage(u"Fix\u0007 the\n build "_s);
    onStart().reply(HubReply::error(409, u"confirmation_required"_s, u"Confirm"_s));
    EXPECT_EQ(runTask(form->start(false)), std::nullopt);
    EXPECT_TRUE(form->needsConfirmation());
    EXPECT_EQ(form->problem(), std::nullopt);
    EXPECT_FALSE(form->busy());

    form->setProject(u"p1"_s);  // the value it has: the confirmation stands
    EXPECT_TRUE(form->needsConfirmation());
    onStart().reply(HubReply::json(QJsonObject{{u"origin"_s, u"m1"_s},
                                               {u"thread"_s, u"t9"_s},
                                               {u"session"_s, newthreadjson::card(u"m1"_s, u"t9"_s, u"New"_s)}}));
    const std::optional<SessionCard> started = runTask(form->start(true));
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ(started->thread, u"t9"_s);
    EXPECT_FALSE(form->needsConfirmation());

    const QList<HubRequest> sent = hub.requests("POST", u"/v1/threads"_s);
    ASSERT_EQ(sent.size(), 2);
    // The control character U+0007 is gone, but the line break and the trailing space are sent as
    // typed. In this raw string \n is the two-character JSON escape. An unconfirmed start has no
    // confirmed key at all.
    EXPECT_EQ(sent[0].body,
              R"({"catalogRev":"r1","instance":"claude","message":"Fix the\n build ","model":"opus",)"
              R"("origin":"m1","project":"p1"})");
    EXPECT_EQ(QJsonDocument::fromJson(sent[1].body)[u"confirmed"_s], QJsonValue(true));
    // The confirmed start is a request of its own and needs a new key; with the old one it would
    // pass for a repeat of the refused start.
    EXPECT_NE(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
    EXPECT_EQ(sent[1].header("Idempotency-Key")->size(), 32);

    onStart().reply(HubReply::error(409, u"confirmation_required"_s, u"Confirm"_s));
    runTask(form->start(false));
    ASSERT_TRUE(form->needsConfirmation());
    form->setMessage(u"Something else"_s);
    EXPECT_FALSE(form->needsConfirmation());
}

// The form must both explain the refusal and bring in the new catalog, so the reload may not wipe
// the problem text, the message or the picks that are still valid.
TEST_F(MacNewThreadModelTest, aStaleCatalogShowsWhyAndReloadsItKeepingValidChoices)
{
    readyForm();
    form->setMessage(u"Fix the build"_s);
    // Served only after readyForm has loaded the first catalog. The picked project and agent now
    // stand second in their lists, so a reset to the first entries would show up as p0 and the
    // other agent.
    onCatalog(u"m1"_s).reply(HubReply::json(newthreadjson::catalog(
        {u"p0"_s, u"p1"_s},
        {newthreadjson::agent(u"codex"_s, {u"gpt"_s}), newthreadjson::agent(u"claude"_s, {u"opus"_s})})));
    onStart().reply(HubReply::error(409, u"stale_catalog"_s, u"Stale"_s));
    EXPECT_EQ(runTask(form->start(false)), std::nullopt);
    EXPECT_EQ(form->problem(), u"The machine's catalog changed. The list is refreshed; check it and start again."_s);
    // One read by readyForm and one made by the refused start itself.
    EXPECT_EQ(requestsOf("GET", u"/v1/machines/m1/catalog"_s), 2);
    EXPECT_EQ(form->catalog()->projects.size(), 2);
    EXPECT_EQ(choices(), (Choices{u"p1"_s, u"claude"_s, u"opus"_s}));
    EXPECT_EQ(form->message(), u"Fix the build"_s);
    EXPECT_FALSE(form->busy());
    EXPECT_FALSE(form->needsConfirmation());
}

// Runs one form through the ways a start can end: answered, lost on the way, answered with the
// wrong thread, or refused. Each case sends exactly one POST. A lost reply is looked up by its
// receipt and not sent again, since a second POST could start a second thread.
TEST_F(MacNewThreadModelTest, startOutcomes)
{
    const QJsonObject replyCard = newthreadjson::card(u"m1"_s, u"t9"_s, u"From the reply"_s);
    const QJsonArray listed{newthreadjson::card(u"m1"_s, u"t9"_s, u"From the list"_s)};
    const QJsonObject direct{{u"origin"_s, u"m1"_s}, {u"thread"_s, u"t9"_s}, {u"session"_s, replyCard}};
    // Copies the good reply and replaces one key, so a bad reply differs from it in that key
    // alone.
    const auto changed = [direct](const QString& key, const QJsonValue& value) {
        QJsonObject reply = direct;
        reply.insert(key, value);
        return HubReply::json(reply);
    };
    // The listed card and the reply's card have the same origin and thread, and only their labels
    // tell which of them start returned. In startedElsewhere the reply names m2 although m1 was
    // asked; in cardOfAnotherThread the reply says t9 but its card is t8.
    const struct {
        const char* name;
        HubReply reply;
        QJsonArray sessions;
        bool receipts;
        QString outcome;  // the card's label, or the problem
    } cases[] = {
        {"listedCardWins", HubReply::json(direct), listed, false, u"From the list"_s},
        {"replyCardWhenNotListed", HubReply::json(direct), {}, false, u"From the reply"_s},
        {"lostReplyRecoveredByReceipt", HubReply::closeBeforeHeaders(), listed, true, u"From the list"_s},
        {"recoveredButNotListed",
         HubReply::closeBeforeHeaders(),
         {},
         true,
         u"The thread started, but it isn't in the list yet. Check Threads."_s},
        {"lostReplyWithoutReceipts", HubReply::closeBeforeHeaders(), listed, false,
         u"Couldn't confirm the start. Check Threads before starting again."_s},
        {"startedElsewhere", changed(u"origin"_s, u"m2"_s), listed, false,
         u"Your Corvane started it somewhere unexpected."_s},
        {"cardOfAnotherThread", changed(u"session"_s, newthreadjson::card(u"m1"_s, u"t8"_s, u"Other"_s)), listed, false,
         u"Your Corvane sent an unexpected thread back."_s},
        {"crossMachineRefusal", HubReply::error(403, u"forbidden"_s, {}), listed, false,
         u"The hub limits this Mac to its own machine. To allow cross-machine control, add this Mac’s pairing ID "
         u"to desktop_cross_machine in config.local.json on the main hub."_s},
        {"hubMessage", HubReply::error(500, {}, u"The machine is busy"_s), listed, false, u"The machine is busy"_s},
    };
    readyForm();
    answerReceiptLookup(u"m1"_s, u"t9"_s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whether receipts are offered is read from the hub's state, so the state has to be
        // refreshed before the start. The receipt route answers in any case; in
        // lostReplyWithoutReceipts it is this flag that leaves the start unconfirmed.
        serveState(QJsonObject{{u"delivery_receipts"_s, c.receipts}});
        runTask(model->refresh(true));
        serveSessions(c.sessions);
        onStart().reply(c.reply);
        const qsizetype startsBefore = hub.requests("POST", u"/v1/threads"_s).size();
        const std::optional<SessionCard> started = runTask(form->start(false));
        EXPECT_EQ(hub.requests("POST", u"/v1/threads"_s).size() - startsBefore, 1);
        EXPECT_EQ(started ? started->label : form->problem().value_or(u"none"_s), c.outcome);
        // A start ends with a card or with a problem, never with both or neither.
        EXPECT_EQ(started.has_value(), !form->problem().has_value());
        EXPECT_FALSE(form->busy());
        // start doesn't clear the form, not even after a success, so the next case can start again
        // without setting it up.
        EXPECT_EQ(form->message(), u"Fix the build"_s);
        EXPECT_EQ(choices(), (Choices{u"p1"_s, u"claude"_s, u"opus"_s}));
    }
}

// The token changes while the POST is held. The late answer belongs to the old pairing, so it
// gives neither a card nor a problem, but busy must still drop or the form could not start again.
TEST_F(MacNewThreadModelTest, aPairingChangeDuringAStartEndsItQuietly)
{
    readyForm();
    onStart().reply(HubReply::json(QJsonObject{{u"origin"_s, u"m1"_s}, {u"thread"_s, u"t9"_s}}).held());
    QCoro::Task<std::optional<SessionCard>> starting = form->start(false);
    ASSERT_TRUE(hub.waitForHeld(1));
    EXPECT_TRUE(form->busy());
    EXPECT_FALSE(form->canStart());
    EXPECT_EQ(runTask(form->start(false)), std::nullopt);  // one start at a time
    runTask(model->pair(hubPairing(u"token-2"_s)));
    hub.releaseHeld();
    EXPECT_EQ(runTask(std::move(starting)), std::nullopt);
    EXPECT_FALSE(form->busy());
    EXPECT_EQ(form->problem(), std::nullopt);
    // The second start was turned away before it sent anything, so the only POST is the first one.
    EXPECT_EQ(requestsOf("POST", u"/v1/threads"_s), 1);
}

// The text depends on the chosen machine as well as on the error. A 403 gets the cross-machine
// explanation only when a machine other than this Mac's own is chosen.
TEST_F(MacNewThreadModelTest, problemTexts)
{
    const QString crossMachine =
        u"The hub limits this Mac to its own machine. To allow cross-machine control, add this Mac’s pairing ID to "
        u"desktop_cross_machine in config.local.json on the main hub."_s;
    // On m1 that explanation replaces the hub's "Forbidden". On mac, or with no machine chosen, a
    // 403 is worded like other HTTP errors: the hub's message if there is one, otherwise "Hub
    // error 403".
    const struct {
        const char* name;
        std::optional<QString> machine;
        std::exception_ptr error;
        QString text;
    } cases[] = {
        {"forbiddenOnAnotherMachine", u"m1"_s, std::make_exception_ptr(HubError::http(403, u"Forbidden"_s)),
         crossMachine},
        {"forbiddenOnOwnMachineWithoutMessage", u"mac"_s, std::make_exception_ptr(HubError::http(403, {})),
         u"Hub error 403"_s},
        {"forbiddenWithNoMachineChosen", std::nullopt, std::make_exception_ptr(HubError::http(403, u"No"_s)), u"No"_s},
        {"unauthorized", u"m1"_s, std::make_exception_ptr(HubError::unauthorized()),
         u"This Mac needs pairing again."_s},
        {"noAgent", u"m1"_s, std::make_exception_ptr(NoAgentError()),
         u"No agent on this machine can run commands. Install Claude Code or Codex, or see the setup guide."_s},
        {"uncertainStart", u"m1"_s, std::make_exception_ptr(MacStartError(MacStartError::Kind::uncertain)),
         u"Couldn't confirm the start. Check Threads before starting again."_s},
        {"hubMessage", u"m1"_s, std::make_exception_ptr(HubError::http(502, u"Relay down"_s)), u"Relay down"_s},
        {"statusOnly", u"m1"_s, std::make_exception_ptr(HubError::http(502, {})), u"Hub error 502"_s},
        {"otherHubError", u"m1"_s, std::make_exception_ptr(HubError::busy()), u"Your Corvane is busy. Try again."_s},
        {"transport", u"m1"_s,
         std::make_exception_ptr(HubTransportError(HubTransportError::Kind::timedOut, QNetworkReply::TimeoutError)),
         HubTransportError(HubTransportError::Kind::timedOut, QNetworkReply::TimeoutError).localizedDescription()},
        {"anythingElse", u"m1"_s, std::make_exception_ptr(std::runtime_error("disk full")), u"disk full"_s},
    };
    onCatalog(u"m1"_s).reply(HubReply::json(OneAgentCatalog));
    onCatalog(u"mac"_s).reply(HubReply::json(OneAgentCatalog));
    pairedForm();
    // The own-machine row rests on this value; if it were not known, mac would count as another
    // machine, as the last check below shows.
    ASSERT_EQ(model->state()->you, u"mac"_s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form has no machine chosen, which the row without a machine needs.
        form = std::make_unique<MacNewThreadModel>(model.get());
        if (c.machine)
            runTask(form->selectMachine(*c.machine));
        EXPECT_EQ(form->problemText(c.error), c.text);
    }
    // Without a hub model no machine is this Mac's own.
    form = std::make_unique<MacNewThreadModel>(nullptr);
    // The form also works with a null hub model: the choice is recorded although there is no hub
    // to ask for a catalog.
    runTask(form->selectMachine(u"mac"_s));
    EXPECT_EQ(form->machine(), u"mac"_s);
    EXPECT_EQ(form->problemText(std::make_exception_ptr(HubError::http(403, {}))), crossMachine);
}
