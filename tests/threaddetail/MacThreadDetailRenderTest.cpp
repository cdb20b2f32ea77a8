// Renders an open thread with its history (markdown, code, a table, an image, a pending message,
// the running turn), the problem banner, the rename bar, an approval waiting above the composer, the
// voice draft and the composer, then with the lightbox open; and the rename bar alone, empty, with a
// name typed and after a failed rename. Light and dark, at UI scale 1 and 1.35, on solid and glass
// surfaces, into the build folder (renders/threaddetail) for a reviewer to look at.

#include "DetailFixture.h"
#include "support/AccessibleNames.h"

#include "design/MacButton.h"
#include "shell/MacPageNoticeSlot.h"
#include "support/PhotoSamples.h"
#include "threaddetail/MacThreadProblem.h"
#include "threaddetail/MacThreadRenameBar.h"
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

class MacThreadDetailRenderTest : public DetailFixture {
protected:
    void serveWorkspace(const QString& status)
    {
        hub.on("GET", u"/v1/z5/detail"_s)
            .reply(HubReply::json(QJsonObject{{u"origin"_s, u"studio"_s},
                                              {u"thread"_s, u"z5:t9"_s},
                                              {u"status"_s, status},
                                              {u"model"_s, u"claude-sonnet"_s},
                                              {u"branch"_s, u"fix/nested-tables"_s},
                                              {u"actions"_s, QJsonArray{u"interrupt"_s, u"rename"_s}}}));
    }
};

TEST_F(MacThreadDetailRenderTest, rendersAnOpenThread)
{
    host.resize(440, 1000);
    serveWorkspace(u"running"_s);
    const QJsonObject approval{{u"id"_s, u"a1"_s},         {u"agent"_s, u"claude"_s},
                               {u"origin"_s, u"studio"_s},  {u"session"_s, u"s"_s},
                               {u"thread"_s, u"z5:t9"_s},   {u"project"_s, u"parser"_s},
                               {u"tool"_s, u"Bash"_s},      {u"input_text"_s, u"ctest -R Parser"_s},
                               {u"digest"_s, u"d"_s},       {u"expires_at"_s, clock.wallSeconds() + 60},
                               {u"state"_s, u"pending"_s}};
    hub.on("GET", u"/v1/approvals"_s)
        .reply(HubReply::json(QJsonObject{{u"enabled"_s, true}, {u"requests"_s, QJsonArray{approval}}}));
    serve(richHistory(), u"running"_s);
    SessionCard card = threadCard(u"z5:t9"_s);
    card.agent = u"claude"_s;
    showThread(card);
    ASSERT_TRUE(waitUntil([this] { return thread->canInterrupt() && !thread->pendingApprovals().isEmpty(); }));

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

// The rename bar and the notice above it, in each look.
TEST_F(MacThreadDetailRenderTest, rendersTheRenameBar)
{
    host.resize(440, 420);
    serveWorkspace(u"idle"_s);
    serve(detailjson::messages(2));
    showThread(threadCard(u"z5:t9"_s));
    thread->setShowingRename(true);
    settle();
    const auto bar = [this] {
        QWidget* rename = view->renameBar()->parentWidget();
        QRect area(rename->mapTo(&host, QPoint()), rename->size());
        QWidget* notice = view->actionNotice()->parentWidget();
        if (notice->isVisible())
            area |= QRect(notice->mapTo(&host, QPoint()), notice->size());
        return area;
    };
    ThreadViewLooks::renderEveryLook(host, u"threaddetail"_s, u"rename-empty"_s, MacPalette::canvas, bar);

    thread->setRenameDraft(u"Parser: nested tables"_s);
    settle();
    ThreadViewLooks::renderEveryLook(host, u"threaddetail"_s, u"rename-typed"_s, MacPalette::canvas, bar);

    hub.on("POST", u"/v1/z5/action"_s)
        .reply(HubReply::error(409, u"conflict"_s, u"\x1B[31mA thread with that title already exists\x1B[0m"_s));
    view->renameBar()->renameButton()->click();
    ASSERT_TRUE(waitUntil([this] { return thread->actionNotice().has_value(); }));
    settle();
    ASSERT_TRUE(view->actionNotice()->isVisibleTo(view));
    ThreadViewLooks::renderEveryLook(host, u"threaddetail"_s, u"rename-failed"_s, MacPalette::canvas, bar);
}

}  // namespace
