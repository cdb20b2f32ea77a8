// Renders the new-thread page in each of its states, light and dark, at UI scale 1 and 1.35, on
// solid and glass surfaces, into the build folder (renders/threadlist) for a reviewer to look at.

#include "NewThreadPageFixture.h"

#include "ThreadViewLooks.h"

using namespace Qt::StringLiterals;
using namespace newthreadjson;

namespace {

// Walks one hub and one host widget through the page's states in order; each state starts from
// what the step before left behind.
class MacNewThreadPageRenderTest : public NewThreadPageFixture {
protected:
    MacNewThreadPageRenderTest()
    {
        MacEnvironment::write<MacLowResourceKey>(&host, true);  // the progress glyph holds still
    }

    // The state becomes part of the picture's name, so it must differ between calls or a later
    // state would share the names of an earlier one.
    void renderAll(const QString& state)
    {
        ThreadViewLooks::renderEveryLook(host, u"threadlist"_s, u"new-thread-"_s + state, MacPalette::surface);
    }
};

}  // namespace

TEST_F(MacNewThreadPageRenderTest, rendersEveryState)
{
    // Held back, so the page stays in its loading state for as long as the pictures take. Once
    // released, the empty list leads to the no-machine state.
    hub.on("GET", u"/v1/machines"_s).reply(HubReply::json(historyjson::machines({})).held());
    startPaired();
    threads = std::make_unique<MacThreadsModel>(*model);
    page = new MacNewThreadPage(model.get(), threads.get());
    host.layout()->addWidget(page);
    host.show();
    ASSERT_TRUE(hub.waitForHeld(1));
    renderAll(u"loading"_s);
    hub.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !page->form()->loading(); }));
    renderAll(u"no-machine"_s);

    // The page made by hand above has no machine; these replies have to be in place before visit()
    // loads a page that does.
    serveMachineList({machine(u"studio"_s), machine(u"laptop"_s, false)});
    onCatalog(u"studio"_s)
        .reply(HubReply::json(catalog(
            {u"corvane"_s, u"website"_s},
            {agent(u"claude"_s, {u"opus"_s, u"sonnet"_s}), agent(u"codex"_s, {u"gpt-5"_s, u"o3"_s}, {u"o3"_s})})));
    onCatalog(u"laptop"_s).reply(HubReply::json(catalog({u"notes"_s}, {agent(u"gemini"_s, {u"pro"_s})})));
    visit();
    renderAll(u"form"_s);

    typeMessage(u"Find out why the integration tests time out on the CI machine and fix it."_s);
    // The hub refuses the first start and asks for a confirmation, which leaves the form waiting
    // with its message intact.
    onStart().reply(HubReply::error(409, u"confirmation_required"_s, u"Confirm"_s));
    QTest::mouseClick(footer(), Qt::LeftButton);
    // Waits for busy to end as well, or the picture could catch the footer halfway.
    ASSERT_TRUE(waitUntil([&] { return page->form()->needsConfirmation() && !page->form()->busy(); }));
    renderAll(u"confirm"_s);

    // This click sends the confirmed start; a different refusal turns the form from confirming to
    // showing a problem.
    onStart().reply(HubReply::error(409, u"stale_catalog"_s, u"Stale"_s));
    QTest::mouseClick(footer(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->problemNotice().has_value() && !page->form()->busy(); }));
    renderAll(u"problem"_s);

    // The laptop was served as not online. The wait below is for its catalog, since the choices
    // are blank until that arrives.
    choose(page->destination()->machineMenu(), u"laptop"_s);
    ASSERT_TRUE(waitUntil([&] { return page->form()->model().has_value(); }));
    renderAll(u"offline"_s);
}
