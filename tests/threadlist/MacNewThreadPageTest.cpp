/*
 * Drives the new-thread page against a scripted hub and checks what it shows, what it sends and
 * where it leads. The tests queue replies first, then open the page through the fixture's visit()
 * or one of the two helpers here, act through the widgets and wait for the form to change. A held
 * reply stops a request midway, so that the loading, starting and blank states can be seen before
 * releaseHeld() lets it finish. The form belongs to the page, but a start in flight outlives both.
 */
#include "NewThreadPageFixture.h"

#include "hub/SessionCard.h"

#include <QAccessible>
#include <QJsonDocument>
#include <QSignalSpy>

#include <map>
#include <set>
#include <string>

using namespace Qt::StringLiterals;
using namespace newthreadjson;

namespace {

// Codex lists gpt-5 first but has o3 as its recent model, so a default of o3 shows that recent
// models come before listed ones. Claude has no recent model and falls back to its first, opus.
const QJsonObject TwoAgentCatalog =
    catalog({u"p1"_s, u"p2"_s},
            {agent(u"claude"_s, {u"opus"_s, u"sonnet"_s}), agent(u"codex"_s, {u"gpt-5"_s, u"o3"_s}, {u"o3"_s})});

class MacNewThreadPageTest : public NewThreadPageFixture {
protected:
    // Two machines, each with its catalog; the page ready to start but for the message.
    MacNewThreadPage& visitTwoMachines()
    {
        // The replies are registered before visit(), which loads the machines and then the catalog
        // of the chosen one.
        serveMachineList({machine(u"m1"_s), machine(u"m2"_s)});
        onCatalog(u"m1"_s).reply(HubReply::json(TwoAgentCatalog));
        onCatalog(u"m2"_s).reply(HubReply::json(catalog({u"q1"_s}, {agent(u"gemini"_s, {u"pro"_s})})));
        return visit();
    }

    // One machine with one agent, and a message: Start can act.
    MacNewThreadPage& visitReady()
    {
        serveMachineList({machine(u"m1"_s)});
        onCatalog(u"m1"_s).reply(HubReply::json(TwoAgentCatalog));
        visit();
        typeMessage(u"Fix the build"_s);
        // An EXPECT, because ASSERT cannot be used in a function that returns a value; the test
        // goes on even if Start is disabled.
        EXPECT_TRUE(footer()->isEnabled());
        return *page;
    }

    // Empty when no start was sent, so a lookup in it finds an undefined value instead of reading
    // past the list.
    QJsonObject lastStartBody() const
    {
        const QList<HubRequest> starts = hub.requests("POST", u"/v1/threads"_s);
        return starts.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(starts.last().body).object();
    }
};

}  // namespace

// With m1 offline and m2 online, m2 is chosen though it comes second; with m1 alone there is
// nothing to choose and the row hides.
TEST_F(MacNewThreadPageTest, theMachineRowShowsOnlyWithTwoMachinesOrMore)
{
    const struct {
        const char* name;
        QJsonArray machines;
        bool machineRow;
        QString chosen;
    } cases[] = {
        {"oneMachine", {machine(u"m1"_s)}, false, u"m1"_s},
        {"twoMachinesFirstOffline", {machine(u"m1"_s, false), machine(u"m2"_s)}, true, u"m2"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round serves its own list and visits again, so the page under test is a new one.
        serveMachineList(c.machines);
        onCatalog(u"m1"_s).reply(HubReply::json(TwoAgentCatalog));
        onCatalog(u"m2"_s).reply(HubReply::json(TwoAgentCatalog));
        visit();
        EXPECT_EQ(page->state(), MacNewThreadPage::State::form);
        MacNewThreadDestination* destination = page->destination();
        // The menu's parent is checked because the whole row is hidden, not just the menu in it.
        EXPECT_EQ(destination->machineMenu()->parentWidget()->isVisible(), c.machineRow);
        EXPECT_EQ(destination->machineMenu()->objectName(), u"new-thread-machine"_s);
        EXPECT_EQ(chosenTag(destination->machineMenu()), c.chosen);
        EXPECT_EQ(tags(destination->projectMenu()), (QStringList{u"p1"_s, u"p2"_s}));
        EXPECT_EQ(tags(destination->agentMenu()), (QStringList{u"claude"_s, u"codex"_s}));
        EXPECT_EQ(destination->agentMenu()->itemText(1), u"codex"_s) << "the record's name as decoded";
        EXPECT_EQ(chosenTag(destination->modelMenu()), u"opus"_s);
        // Covers the hidden machine menu too, since findChildren does not look at visibility.
        for (QComboBox* menu : destination->findChildren<QComboBox*>()) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(menu);
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
            EXPECT_EQ(accessible->role(), QAccessible::ComboBox);
        }
    }
}

TEST_F(MacNewThreadPageTest, choicesReachTheFormAndAnAgentTakesItsFirstRecentModel)
{
    visitTwoMachines();
    MacNewThreadDestination* destination = page->destination();
    MacNewThreadModel* form = page->form();

    choose(destination->projectMenu(), u"p2"_s);
    EXPECT_EQ(form->project(), u"p2"_s);
    // Claude was the agent until now, so the model has to move to one that codex offers.
    choose(destination->agentMenu(), u"codex"_s);
    EXPECT_EQ(form->agent(), u"codex"_s);
    EXPECT_EQ(form->model(), u"o3"_s) << "recent models first";
    EXPECT_EQ(tags(destination->modelMenu()), (QStringList{u"o3"_s, u"gpt-5"_s}));
    choose(destination->modelMenu(), u"gpt-5"_s);
    EXPECT_EQ(form->model(), u"gpt-5"_s);
    // Choosing the current agent again is not ignored: it drops the gpt-5 picked above and returns
    // to o3.
    choose(destination->agentMenu(), u"codex"_s);
    EXPECT_EQ(form->model(), u"o3"_s) << "choosing an agent again takes its first model again";

    // Another machine: the choices go blank until its catalog arrives, then take its defaults.
    onCatalog(u"m2"_s).reply(HubReply::json(catalog({u"q1"_s}, {agent(u"gemini"_s, {u"pro"_s})})).held());
    choose(destination->machineMenu(), u"m2"_s);
    ASSERT_TRUE(hub.waitForHeld(1));
    EXPECT_EQ(form->machine(), u"m2"_s);
    EXPECT_EQ(page->state(), MacNewThreadPage::State::form);
    // The old machine's choices must not linger, since a start could then name a project the new
    // machine does not have. The page still shows the form, not the loading state.
    for (QComboBox* menu : {destination->projectMenu(), destination->agentMenu(), destination->modelMenu()}) {
        EXPECT_EQ(menu->count(), 0);
        EXPECT_EQ(menu->currentIndex(), -1);
    }
    hub.releaseHeld();
    // The model is the value to wait for: it is blank until the catalog is in, and the other
    // defaults are checked once it is set.
    ASSERT_TRUE(waitUntil([&] { return form->model().has_value(); }));
    EXPECT_EQ(chosenTag(destination->projectMenu()), u"q1"_s);
    EXPECT_EQ(chosenTag(destination->agentMenu()), u"gemini"_s);
    EXPECT_EQ(chosenTag(destination->modelMenu()), u"pro"_s);

    // The machine already chosen changes nothing and loads nothing.
    const qsizetype catalogs = requestsOf("GET", u"/v1/machines/m2/catalog"_s);
    choose(destination->machineMenu(), u"m2"_s);
    // The absence of a request cannot be waited for, so the events run for 100 ms and the count
    // must not rise in that time.
    EXPECT_FALSE(spinUntil([&] { return requestsOf("GET", u"/v1/machines/m2/catalog"_s) > catalogs; },
                           std::chrono::milliseconds(100)));
    EXPECT_EQ(form->project(), u"q1"_s);
}

TEST_F(MacNewThreadPageTest, startNeedsAMessageAndAMachineThatCanStart)
{
    // Neither machine is online, so the page falls back to the first, m1, whose catalog is the one
    // served.
    serveMachineList({machine(u"m1"_s, false), machine(u"m2"_s, false)});
    onCatalog(u"m1"_s).reply(HubReply::json(TwoAgentCatalog));
    visit();
    EXPECT_EQ(page->reasonNotice(), u"This machine is offline."_s);
    typeMessage(u"Fix the build"_s);
    EXPECT_FALSE(footer()->isEnabled()) << "the complete form of an offline machine cannot start";

    serveMachineList({machine(u"m1"_s)});
    visit();
    EXPECT_EQ(page->reasonNotice(), std::nullopt);
    // typeMessage adds to what is there: after "go " the message is the white space and the word
    // together. The check for a message looks past white space, but the form keeps the text as
    // typed.
    typeMessage(u"  \n  "_s);
    EXPECT_FALSE(footer()->isEnabled()) << "white space is no message";
    typeMessage(u"go "_s);
    EXPECT_TRUE(footer()->isEnabled());
    EXPECT_EQ(page->form()->message(), u"  \n  go "_s);
}

// Two rounds: in the first the confirmation is asked for and then lost by editing, in the second
// it is given. The labels are collected throughout, so states that pass too quickly to wait for
// are checked as well.
TEST_F(MacNewThreadPageTest, aStartTheHubWantsConfirmedTurnsStartIntoConfirmStart)
{
    visitReady();
    // The label after every change of the form, by whether it awaits a confirmation and is busy.
    std::map<std::pair<bool, bool>, std::set<std::string>> labels;
    MacNewThreadModel* form = page->form();
    // Qt calls slots in the order they were connected, so this one runs after those connected to
    // the form while the page was being built. The page is the context object, which ends the
    // connection when the page goes.
    QObject::connect(form, &MacNewThreadModel::changed, page, [&] {
        labels[{form->needsConfirmation(), form->busy()}].insert(footer()->text().toStdString());
    });
    EXPECT_EQ(footer()->text(), u"Start"_s);
    EXPECT_EQ(footer()->objectName(), u"new-thread-start"_s);

    onStart().reply(HubReply::error(409, u"confirmation_required"_s, u"Confirm"_s).held());
    QTest::mouseClick(footer(), Qt::LeftButton);
    ASSERT_TRUE(hub.waitForHeld(1));
    EXPECT_EQ(footer()->text(), u"Starting…"_s);
    EXPECT_FALSE(footer()->isEnabled());
    QTest::mouseClick(footer(), Qt::LeftButton);  // busy: nothing more goes out
    hub.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return page->form()->needsConfirmation(); }));
    EXPECT_EQ(footer()->text(), u"Confirm start"_s);
    EXPECT_EQ(footer()->objectName(), u"new-thread-confirm"_s);
    EXPECT_TRUE(footer()->isEnabled());
    // The click on the disabled button above would have made this 2.
    EXPECT_EQ(requestsOf("POST", u"/v1/threads"_s), 1);
    // The first start does not claim a confirmation the user has not given.
    EXPECT_FALSE(lastStartBody().contains(u"confirmed"_s));

    // One character more: the confirmation was for the form as sent.
    typeMessage(u"!"_s);
    EXPECT_EQ(footer()->text(), u"Start"_s);
    EXPECT_EQ(footer()->objectName(), u"new-thread-start"_s);

    // Asks once more, since the edit threw the first confirmation away.
    onStart().reply(HubReply::error(409, u"confirmation_required"_s, u"Confirm"_s));
    QTest::mouseClick(footer(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->form()->needsConfirmation(); }));
    // Refused even when confirmed, and held, so the form can be seen while the confirmed start is
    // out.
    onStart().reply(HubReply::error(409, u"confirmation_required"_s, u"Confirm"_s).held());
    QTest::mouseClick(footer(), Qt::LeftButton);
    ASSERT_TRUE(hub.waitForHeld(1));
    // The form withdraws the confirmation as the confirmed start goes out, so it shows as starting.
    EXPECT_EQ(footer()->text(), u"Starting…"_s);
    EXPECT_FALSE(footer()->isEnabled());
    EXPECT_EQ(lastStartBody().value(u"confirmed"_s), QJsonValue(true));
    hub.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !page->form()->busy(); }));
    // The pair with both true is brief: the form passes through it during a change, which is why
    // the listener sees "Confirming…" although the footer reads "Starting…" while the request is
    // held.
    const std::map<std::pair<bool, bool>, std::set<std::string>> expected{{{false, false}, {"Start"}},
                                                                          {{false, true}, {"Starting…"}},
                                                                          {{true, false}, {"Confirm start"}},
                                                                          {{true, true}, {"Confirming…"}}};
    EXPECT_EQ(labels, expected);
}

TEST_F(MacNewThreadPageTest, aStartThatFailsShowsTheFormsProblemUnderTheMessage)
{
    visitReady();
    onStart().reply(HubReply::error(409, u"stale_catalog"_s, u"Stale"_s));
    QTest::mouseClick(footer(), Qt::LeftButton);
    // Both conditions matter: a problem set while the form is still busy would leave the footer
    // short of "Start".
    ASSERT_TRUE(waitUntil([&] { return page->problemNotice().has_value() && !page->form()->busy(); }));
    EXPECT_EQ(page->problemNotice(), page->form()->problem());
    EXPECT_EQ(footer()->text(), u"Start"_s);
}

TEST_F(MacNewThreadPageTest, aSuccessfulStartSelectsTheThreadAndTakesThePlaceOfThePage)
{
    visitReady();
    // The session list names the new thread as well, so a reload of the threads finds t9 and does
    // not lose the selection.
    hub.on("GET", u"/v1/sessions"_s)
        .reply(HubReply::json(QJsonObject{{u"sessions"_s, QJsonArray{card(u"m1"_s, u"t9"_s, u"Fix the build"_s)}}}));
    onStart().reply(HubReply::json(
        QJsonObject{{u"origin"_s, u"m1"_s}, {u"thread"_s, u"t9"_s}, {u"session"_s, card(u"m1"_s, u"t9"_s, u"New"_s)}}));
    QTest::mouseClick(footer(), Qt::LeftButton);
    // The move to the thread page is the last visible effect of a start, so the selection is
    // checked after it.
    ASSERT_TRUE(waitUntil([&] { return panel.page() == MacPanelPage::thread; }));
    ASSERT_TRUE(threads->selected().has_value());
    EXPECT_EQ(threads->selected()->thread, u"t9"_s);
    const QList<MacPanelState::Entry> entries = panel.entries();
    ASSERT_GE(entries.size(), 2);
    // The threads page lies directly under the thread. Had the new-thread page stayed on the
    // stack, it would be here instead.
    EXPECT_EQ(entries[entries.size() - 2].page, MacPanelPage::threads);
    EXPECT_EQ(entries.last().invoker, u"threads"_s) << "Back still returns to the threads page";
}

TEST_F(MacNewThreadPageTest, aStartRunsToItsEndAfterThePageWent)
{
    visitReady();
    onStart().reply(HubReply::json(QJsonObject{{u"origin"_s, u"m1"_s},
                                               {u"thread"_s, u"t9"_s},
                                               {u"session"_s, card(u"m1"_s, u"t9"_s, u"New"_s)}})
                        .held());
    QTest::mouseClick(footer(), Qt::LeftButton);
    ASSERT_TRUE(hub.waitForHeld(1));
    // Leaves the page while its start is held at the hub; the count taken next is of the stack
    // without the new-thread page.
    panel.goBack();
    const qsizetype below = panel.entries().size();
    delete page;
    // The test deleted the page itself, so the pointer is cleared to keep it from dangling.
    page = nullptr;
    hub.releaseHeld();
    // The answer arrives with no page or form left, so what completes the start must not depend on
    // either.
    ASSERT_TRUE(waitUntil([&] { return panel.page() == MacPanelPage::thread; }));
    EXPECT_EQ(threads->selected()->thread, u"t9"_s);
    // The same count before and after means the thread replaced the top entry; pushing it would
    // have made one more.
    EXPECT_EQ(panel.entries().size(), below) << "the page on top, the threads page, gave way to the thread";
}

TEST_F(MacNewThreadPageTest, everyVisitStartsWithAnEmptyFormAndLoadsTheMachinesAgain)
{
    visitReady();
    const MacNewThreadModel* first = page->form();
    // Moves off the default p1, so that finding p1 again after the next visit proves the choice
    // was not carried over.
    choose(page->destination()->projectMenu(), u"p2"_s);
    ASSERT_EQ(requestsOf("GET", u"/v1/machines"_s), 1);

    // Set up before the visit, because the signal is sent while the old form is being destroyed
    // and cannot be caught afterwards.
    QSignalSpy gone(first, &QObject::destroyed);
    visit();
    // Waits instead of checking at once, since a widget's deletion may be put off until the events
    // run.
    EXPECT_TRUE(waitUntil([&] { return gone.size() == 1; })) << "the form goes with its page";
    EXPECT_EQ(requestsOf("GET", u"/v1/machines"_s), 2);
    EXPECT_EQ(page->form()->message(), QString());
    EXPECT_EQ(page->messageField()->toPlainText(), QString());
    EXPECT_EQ(page->form()->project(), u"p1"_s);
    EXPECT_FALSE(footer()->isEnabled());
}

TEST_F(MacNewThreadPageTest, showsLoadingThenTheNoMachineNotice)
{
    serveMachineList({});
    // Held, so the request can be caught while it is under way.
    hub.on("GET", u"/v1/machines"_s).reply(HubReply::json(historyjson::machines({})).held());
    startPaired();
    threads = std::make_unique<MacThreadsModel>(*model);
    // Built by hand instead of with visit(), to look at the state before the page is shown and its
    // loading begins. An empty form counts as having no machine until then.
    page = new MacNewThreadPage(model.get(), threads.get());
    EXPECT_EQ(page->state(), MacNewThreadPage::State::noMachine) << "before its task begins";
    host.layout()->addWidget(page);
    host.show();
    ASSERT_TRUE(hub.waitForHeld(1));
    EXPECT_EQ(page->state(), MacNewThreadPage::State::loading);
    hub.releaseHeld();
    // The state is the same as at the start, so the wait is on loading, not on the state.
    ASSERT_TRUE(waitUntil([&] { return !page->form()->loading(); }));
    EXPECT_EQ(page->state(), MacNewThreadPage::State::noMachine);
    EXPECT_FALSE(footer()->isEnabled());
}
