// Renders the composer in each of its states, light and dark, at UI scale 1 and 1.35, on solid and
// glass surfaces, into the build folder (renders/threaddetail) for a reviewer to look at.

#include "ComposerFixture.h"

#include "support/PhotoSamples.h"
#include "threadlist/ThreadViewLooks.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

class MacThreadComposerRenderTest : public ComposerFixture {
protected:
    // ComposeOpened() and compose() lay the composer out in this host, so the width has to be set
    // before the first composer is built for each picture to come out equally wide.
    MacThreadComposerRenderTest() { host.resize(HostWidth, 200); }

    void renderAll(const QString& state)
    {
        ThreadViewLooks::renderEveryLook(host, u"threaddetail"_s, u"composer-"_s + state, MacPalette::canvas);
    }

    // Adds to the photos already staged, so two calls of stage(2) end with four. Names start again
    // at shot-1.png on each call; nothing here tells photos apart by name.
    void stage(int count)
    {
        QList<QImage> images;
        QStringList names;
        for (int index = 0; index < count; ++index) {
            // Heights step by 30, so one call gives 160 × 100 and then 160 × 130, and the strip is
            // drawn with unequal proportions.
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

    // The steer state needs another thread, so the old composer goes before openThread() puts that
    // one in place.
    delete composer;
    hub.on("GET", u"/v1/thread"_s)
        .reply(HubReply::json(QJsonObject{{u"messages"_s, QJsonArray()}, {u"status"_s, u"running"_s}}));
    hub.on("GET", u"/v1/z5/detail"_s)
        .reply(HubReply::json(QJsonObject{{u"origin"_s, u"studio"_s},
                                          {u"thread"_s, u"z5:t9"_s},
                                          {u"status"_s, u"running"_s},
                                          {u"actions"_s, QJsonArray{u"steer"_s, u"restart"_s}}}));
    openThread(threadCard(u"z5:t9"_s));
    // The detail has to be read before the composer is rendered: its actions are what puts Steer
    // and Restart beside Queue.
    runTask(thread->load());
    thread->setSendMode(MacThreadModel::SendMode::steer);
    thread->setDraft(u"Stop after the parser step"_s);
    composeOpened();
    renderAll(u"steer"_s);

    thread->dictationPressBegan();
    // The recorder appears some time after the press, so rendering at once could catch the state
    // before it.
    ASSERT_TRUE(waitUntil([&] { return thread->recorder() != nullptr; }));
    composer->field()->setFocus();
    renderAll(u"recording-focused"_s);
    // Ends the recording while the composer that shows it still exists.
    thread->cancelVoice();

    delete composer;
    SessionCard readOnly = threadCard(u"t4"_s);
    readOnly.route.reset();
    readOnly.readable = false;
    compose(readOnly);
    renderAll(u"read-only"_s);
}
