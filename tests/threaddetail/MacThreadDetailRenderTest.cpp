// Renders an open thread with its history (markdown, code, a table, an image, a pending message,
// the running turn), the problem banner, the rename bar, the voice draft and the composer, then
// with the lightbox open, light and dark, at UI scale 1 and 1.35, on solid and glass surfaces,
// into the build folder (renders/threaddetail) for a reviewer to look at.

#include "DetailFixture.h"
#include "support/AccessibleNames.h"

#include "support/PhotoSamples.h"
#include "threaddetail/MacThreadProblem.h"
#include "threadlist/ThreadViewLooks.h"

#include <QBuffer>

using namespace Qt::StringLiterals;

namespace {

QString pngBase64()
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    samplePhoto(QSize(220, 140), 9).save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

QJsonArray richHistory()
{
    QJsonArray list;
    list.append(detailjson::message(u"user"_s, u"Why does the **parser** fail on nested tables?"_s, u"m0"_s));
    list.append(detailjson::message(
        u"assistant"_s,
        u"The tokenizer closes the outer cell early. Here is the fix:\n\n```cpp\nif (depth > 0)\n    return cell;\n```\n\n| case | before | after |\n|---|---|---|\n| nested | fails | passes |\n| flat | passes | passes |"_s,
        u"m1"_s));
    QJsonObject shot = detailjson::message(u"user"_s, u"Screenshot of the failure"_s, u"m2"_s);
    shot.insert(u"content"_s, QJsonArray{QJsonObject{{u"type"_s, u"image"_s},
                                                    {u"name"_s, u"failure.png"_s},
                                                    {u"bytes"_s, pngBase64()}}});
    list.append(shot);
    list.append(detailjson::message(u"assistant"_s, u"Running the integration tests now."_s, u"m3"_s));
    return list;
}

class MacThreadDetailRenderTest : public DetailFixture {};

TEST_F(MacThreadDetailRenderTest, rendersAnOpenThread)
{
    host.resize(440, 900);
    hub.on("GET", u"/v1/z5/detail"_s)
        .reply(HubReply::json(QJsonObject{{u"origin"_s, u"studio"_s},
                                          {u"thread"_s, u"z5:t9"_s},
                                          {u"status"_s, u"running"_s},
                                          {u"model"_s, u"claude-sonnet"_s},
                                          {u"branch"_s, u"fix/nested-tables"_s},
                                          {u"actions"_s, QJsonArray{u"interrupt"_s, u"rename"_s}}}));
    serve(richHistory(), u"running"_s);
    SessionCard card = threadCard(u"z5:t9"_s);
    card.agent = u"claude"_s;
    showThread(card);
    ASSERT_TRUE(waitUntil([this] { return thread->canInterrupt(); }));

    PendingMessage sending;
    sending.id = 1;
    sending.text = u"Also check the flat case"_s;
    sending.via = u"text"_s;
    MacThreadModelTestPeer::addPending(*thread, sending);
    MacThreadModelTestPeer::setProblem(*thread, ThreadProblem::of(ThreadProblem::Kind::unreachable));
    thread->setRenameDraft(u"Parser: nested tables"_s);
    thread->setShowingRename(true);
    VoiceDraft voice;
    voice.text = u"and push the branch when they pass"_s;
    voice.countdownPaused = true;
    MacThreadModelTestPeer::setVoice(*thread, voice);
    thread->setDraft(u"Thanks!"_s);
    // Still spinners: two pictures taken moments apart would catch them at different turns.
    MacEnvironment::write<MacLowResourceKey>(&host, true);
    Q_EMIT thread->changed();
    settle();
    // Every control a screen reader reaches has a name and a role.
    expectEveryControlNamed(&host);
    ThreadViewLooks::renderEveryLook(host, u"threaddetail"_s, u"thread-open"_s, MacPalette::canvas);

    thread->setLightbox(MacThreadLightboxItem{QUuid::createUuid(), samplePhoto(QSize(400, 260), 9), u"failure.png"_s});
    ThreadViewLooks::renderEveryLook(host, u"threaddetail"_s, u"thread-lightbox"_s, MacPalette::canvas);
}

}  // namespace
