// Renders the composer in each of its states, light and dark, at UI scale 1 and 1.35, on solid and
// glass surfaces, into the build folder (renders/threaddetail) for a reviewer to look at.

#include "ComposerFixture.h"

#include "design/MacGlassLevel.h"
#include "support/PhotoSamples.h"
#include "support/RenderScene.h"

#include <QJsonArray>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

class MacThreadComposerRenderTest : public ComposerFixture {
protected:
    MacThreadComposerRenderTest() { host.resize(HostWidth, 200); }

    void lookAs(ColourScheme scheme, double scale, bool glass)
    {
        MacEnvironment::writeSystemAppearance(&host, SystemAppearance{scheme});
        MacEnvironment::write<MacUIScaleKey>(&host, scale);
        MacEnvironment::write<MacGlassKey>(&host, glass ? MacGlassLevel::glass(0.6) : MacGlassLevel::solid());
        // A field that grew or shrank lays out its row, the row its column, and so on up.
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
    }

    // The composer as the panel's footer shows it: over the desktop on glass, on the footer's
    // canvas when solid.
    QImage picture(bool glass)
    {
        QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
        RenderDesktop desktop;
        desktop.resize(host.size());
        desktop.render(&image);
        if (!glass)
            QPainter(&image).fillRect(image.rect(), MacPalette::canvas.resolve(composer));
        host.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // Checks that the composer follows a scheme switch, then saves it in every look.
    void renderAll(const QString& state)
    {
        lookAs(ColourScheme::dark, 1, false);
        const QImage fresh = picture(false);
        lookAs(ColourScheme::light, 1, false);
        lookAs(ColourScheme::dark, 1, false);
        EXPECT_TRUE(sameAsBuiltInScheme(picture(false), fresh, u"threaddetail"_s, u"composer-"_s + state));

        const QString folder = renderFolder(u"threaddetail"_s);
        for (const ColourScheme scheme : {ColourScheme::light, ColourScheme::dark}) {
            for (const double scale : {1.0, 1.35}) {
                for (const bool glass : {false, true}) {
                    lookAs(scheme, scale, glass);
                    const QImage image = picture(glass);
                    const QString file = folder
                        + u"/composer-%1-%2-%3-%4.png"_s.arg(
                            state, scheme == ColourScheme::dark ? u"dark"_s : u"light"_s,
                            scale == 1.0 ? u"100"_s : u"135"_s, glass ? u"glass"_s : u"solid"_s);
                    EXPECT_TRUE(image.save(file)) << qPrintable(file);
                    EXPECT_GT(distinctColours(image), 20);
                }
            }
        }
    }

    void stage(int count)
    {
        QList<QImage> images;
        QStringList names;
        for (int index = 0; index < count; ++index) {
            images.append(samplePhoto(QSize(160, 100 + 30 * index), quint32(index + 3)));
            names.append(u"shot-%1.png"_s.arg(index + 1));
        }
        thread->stagePhotos(images, names);
    }
};

}  // namespace

TEST_F(MacThreadComposerRenderTest, rendersEveryState)
{
    compose();
    renderAll(u"empty"_s);

    thread->setDraft(u"Can you rerun the integration tests and tell me which ones still fail on the CI box?"_s);
    stage(2);
    renderAll(u"photos-draft"_s);

    stage(2);
    MacThreadModelTestPeer::setVoice(*thread, ThreadDictation::restoredDraft(u"and check the logs"_s));
    host.setFocus();  // not on a button that the fourth photo disabled, which hands its focus on
    renderAll(u"four-photos-voice"_s);

    delete composer;
    hub.on("GET", u"/v1/thread"_s)
        .reply(HubReply::json(QJsonObject{{u"messages"_s, QJsonArray()}, {u"status"_s, u"running"_s}}));
    hub.on("GET", u"/v1/z5/detail"_s)
        .reply(HubReply::json(QJsonObject{{u"origin"_s, u"studio"_s},
                                          {u"thread"_s, u"z5:t9"_s},
                                          {u"status"_s, u"running"_s},
                                          {u"actions"_s, QJsonArray{u"steer"_s, u"restart"_s}}}));
    openThread(threadCard(u"z5:t9"_s));
    runTask(thread->load());
    thread->setSendMode(MacThreadModel::SendMode::steer);
    thread->setDraft(u"Stop after the parser step"_s);
    composeOpened();
    renderAll(u"steer"_s);

    thread->dictationPressBegan();
    ASSERT_TRUE(waitUntil([&] { return thread->recorder() != nullptr; }));
    composer->field()->setFocus();
    renderAll(u"recording-focused"_s);
    thread->cancelVoice();

    delete composer;
    SessionCard readOnly = threadCard(u"t4"_s);
    readOnly.route.reset();
    readOnly.readable = false;
    compose(readOnly);
    renderAll(u"read-only"_s);
}
