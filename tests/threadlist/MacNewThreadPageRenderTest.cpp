// Renders the new-thread page in each of its states, light and dark, at UI scale 1 and 1.35, on
// solid and glass surfaces, into the build folder (renders/threadlist) for a reviewer to look at.

#include "NewThreadPageFixture.h"

#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassLevel.h"
#include "support/RenderScene.h"

#include <QPainter>

using namespace Qt::StringLiterals;
using namespace newthreadjson;

namespace {

class MacNewThreadPageRenderTest : public NewThreadPageFixture {
protected:
    MacNewThreadPageRenderTest()
    {
        MacEnvironment::write<MacLowResourceKey>(&host, true);  // the progress glyph holds still
    }

    void lookAs(ColourScheme scheme, double scale, bool glass)
    {
        MacEnvironment::writeSystemAppearance(&host, SystemAppearance{scheme});
        MacEnvironment::write<MacUIScaleKey>(&host, scale);
        MacEnvironment::write<MacGlassKey>(&host, glass ? MacGlassLevel::glass(0.6) : MacGlassLevel::solid());
        // A field that grew or shrank lays out its row, the row its column, and so on up.
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
    }

    QImage picture(bool glass)
    {
        QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
        RenderDesktop desktop;
        desktop.resize(host.size());
        desktop.render(&image);
        if (!glass)
            QPainter(&image).fillRect(image.rect(), MacPalette::surface.resolve(page));
        host.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    void renderAll(const QString& state)
    {
        lookAs(ColourScheme::dark, 1, false);
        const QImage fresh = picture(false);
        lookAs(ColourScheme::light, 1, false);
        lookAs(ColourScheme::dark, 1, false);
        EXPECT_TRUE(sameAsBuiltInScheme(picture(false), fresh, u"threadlist"_s, u"new-thread-"_s + state));

        const QString folder = renderFolder(u"threadlist"_s);
        for (const ColourScheme scheme : {ColourScheme::light, ColourScheme::dark}) {
            for (const double scale : {1.0, 1.35}) {
                for (const bool glass : {false, true}) {
                    lookAs(scheme, scale, glass);
                    const QImage image = picture(glass);
                    const QString file = folder
                        + u"/new-thread-%1-%2-%3-%4.png"_s.arg(
                            state, scheme == ColourScheme::dark ? u"dark"_s : u"light"_s,
                            scale == 1.0 ? u"100"_s : u"135"_s, glass ? u"glass"_s : u"solid"_s);
                    EXPECT_TRUE(image.save(file)) << qPrintable(file);
                    EXPECT_GT(distinctColours(image), 20);
                }
            }
        }
    }
};

}  // namespace

TEST_F(MacNewThreadPageRenderTest, rendersEveryState)
{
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

    serveMachineList({machine(u"studio"_s), machine(u"laptop"_s, false)});
    onCatalog(u"studio"_s)
        .reply(HubReply::json(catalog(
            {u"corvane"_s, u"website"_s},
            {agent(u"claude"_s, {u"opus"_s, u"sonnet"_s}), agent(u"codex"_s, {u"gpt-5"_s, u"o3"_s}, {u"o3"_s})})));
    onCatalog(u"laptop"_s).reply(HubReply::json(catalog({u"notes"_s}, {agent(u"gemini"_s, {u"pro"_s})})));
    visit();
    renderAll(u"form"_s);

    typeMessage(u"Find out why the integration tests time out on the CI machine and fix it."_s);
    onStart().reply(HubReply::error(409, u"confirmation_required"_s, u"Confirm"_s));
    QTest::mouseClick(footer(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->form()->needsConfirmation() && !page->form()->busy(); }));
    renderAll(u"confirm"_s);

    onStart().reply(HubReply::error(409, u"stale_catalog"_s, u"Stale"_s));
    QTest::mouseClick(footer(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->problemNotice().has_value() && !page->form()->busy(); }));
    renderAll(u"problem"_s);

    choose(page->destination()->machineMenu(), u"laptop"_s);
    ASSERT_TRUE(waitUntil([&] { return page->form()->model().has_value(); }));
    renderAll(u"offline"_s);
}
