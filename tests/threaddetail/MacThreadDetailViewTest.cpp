/*
 * Drives the page of one open thread against a scripted hub and a clock the tests move by hand,
 * checking when it reads, what it shows and what it passes to the model. A test sets up the hub's
 * replies where they matter, shows the thread, then moves time on and counts requests. The model
 * outlives the view, so several tests delete the view and inspect the model afterwards, setting
 * the fixture's pointer to null at once because the fixture shares it. A second fixture sends drag
 * and drop events to the same page and waits for photos to be staged or refused.
 */
#include "DetailFixture.h"

#include "attentionviews/MacThreadPromptsView.h"
#include "content/AttachableImage.h"
#include "contentviews/MacThreadLightboxOverlay.h"
#include "design/MacButton.h"
#include "shell/MacPageNotice.h"
#include "shell/MacPageNoticeSlot.h"
#include "support/PhotoSamples.h"
#include "talkviews/MacVoiceLiveCaptureCard.h"
#include "threaddetail/MacThreadComposer.h"
#include "threaddetail/MacThreadProblem.h"
#include "threaddetail/MacThreadVoiceCard.h"

#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

class MacThreadDetailViewTest : public DetailFixture {};

TEST_F(MacThreadDetailViewTest, readsAtOnceThenOnceTheIntervalHasPassedSinceTheLastRead)
{
    showThread();
    EXPECT_EQ(reads(), 1);
    EXPECT_TRUE(view->isPolling());

    // The number is the running total of reads, not those made in this step: 14 seconds leave it
    // at 1, and the fifteenth brings the second.
    EXPECT_EQ(readsAfter(14), 1);
    EXPECT_EQ(readsAfter(1), 2) << "15 s after the last read";

    // A read made elsewhere moves the next one on.
    advance(10);
    // The third read, 10 seconds after the second. Had the old schedule stood, the next would come
    // 5 seconds later; instead the full 15 count from here, so 14 more seconds add none.
    runTask(thread->load());
    settle();
    EXPECT_EQ(readsAfter(14), 3);
    EXPECT_EQ(readsAfter(1), 4);
}

TEST_F(MacThreadDetailViewTest, aRunningThreadIsReadEveryFourSecondsAndIdleAgainEveryFifteen)
{
    // Served before the page opens, so the first read already reports a running thread and sets
    // the short interval.
    serve(detailjson::messages(2), u"running"_s);
    showThread();
    EXPECT_EQ(thread->refreshInterval(), 4);
    EXPECT_EQ(readsAfter(4), 2);
    EXPECT_EQ(readsAfter(4), 3);

    // The view learns of the change only by reading, so one more read comes after 4 seconds. That
    // read brings the idle status, and the next is due 15 seconds later, hence 14 and then 1.
    serve(detailjson::messages(2), u"idle"_s);
    EXPECT_EQ(readsAfter(4), 4);
    EXPECT_EQ(readsAfter(14), 4);
    EXPECT_EQ(readsAfter(1), 5);
}

TEST_F(MacThreadDetailViewTest, aWallClockSetBackDoesNotStallThePolling)
{
    showThread();
    // An hour back. If the interval were measured by the wall clock, the next read would be due
    // more than an hour from now; it must still come after 15 seconds.
    clock.setWallSeconds(clock.wallSeconds() - 3600);
    EXPECT_EQ(readsAfter(15), 2);
}

TEST_F(MacThreadDetailViewTest, onlyAnActivePanelOnTheThreadPageReadsAndActivatingReadsAtOnce)
{
    struct Case {
        const char* name;
        std::function<void(MacPanelState&)> leave;
        std::function<void(MacPanelState&)> comeBack;
    };
    // Each case pairs a way to make the panel inactive with its exact undoing, so all of them can
    // run in turn on the same open view.
    const Case cases[] = {
        {"hidden", [](MacPanelState& p) { p.setVisible(false); }, [](MacPanelState& p) { p.setVisible(true); }},
        {"covered", [](MacPanelState& p) { p.setOccluded(true); }, [](MacPanelState& p) { p.setOccluded(false); }},
        {"anotherPageOnTop", [](MacPanelState& p) { p.push(MacPanelPage::settings); },
         [](MacPanelState& p) { p.pop(); }},
    };
    showThread();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = reads();
        c.leave(panel);
        // Several times the longest interval, so a timer left running would show up as extra
        // reads.
        advance(60);
        settle();
        EXPECT_EQ(reads(), before);
        EXPECT_FALSE(view->isPolling());
        c.comeBack(panel);
        settle();
        // The clock isn't moved after coming back. Exactly one read is expected, so an overdue
        // poll must not add a second to the one made on activation.
        EXPECT_EQ(reads(), before + 1) << "at once";
        EXPECT_TRUE(view->isPolling());
    }
}

TEST_F(MacThreadDetailViewTest, aThreadThatCannotBeReadOrIsGoneIsNotPolled)
{
    SessionCard locked = threadCard();
    // An unreadable thread isn't read even on opening, so the total stays at zero.
    locked.readable = false;
    showThread(locked);
    EXPECT_EQ(readsAfter(60), 0);
    EXPECT_TRUE(history().emptyState()->isVisibleTo(view));
    EXPECT_EQ(history().emptyText()->text(), u"History unavailable for this session."_s);
    delete view;
    view = nullptr;

    hub.on("GET", u"/v1/thread"_s).reply(HubReply::error(404, u"not_found"_s, u"gone"_s));
    showThread();
    ASSERT_TRUE(thread->problem());
    EXPECT_EQ(thread->problem()->kind, ThreadProblem::Kind::gone);
    ASSERT_NE(view->problemBanner(), nullptr);
    EXPECT_TRUE(view->problemBanner()->isVisibleTo(view));
    // The opening read did go out, since that is how the 404 was learned. Only reads after it are
    // ruled out, so the count is taken here.
    const qsizetype after = reads();
    advance(60);
    settle();
    EXPECT_EQ(reads(), after);
}

TEST_F(MacThreadDetailViewTest, nothingIsReadOnceTheViewIsGone)
{
    showThread();
    delete view;
    view = nullptr;
    // The one read is that of the opening. The model is still there, so polling has to end with
    // the view.
    EXPECT_EQ(readsAfter(60), 1);
}

TEST_F(MacThreadDetailViewTest, eachCloseClearsOnlyItsOwnNotice)
{
    showThread();
    // Both notices are up together, so closing the one shows whether the other is left alone.
    thread->setActionNotice(u"Couldn't rename."_s);
    MacThreadModelTestPeer::setPhotoError(*thread, u"Couldn't read that image."_s);
    ASSERT_EQ(view->actionNotice()->text(), u"Couldn't rename."_s);
    ASSERT_EQ(view->photoNotice()->text(), u"Couldn't read that image."_s);
    ASSERT_NE(view->actionNotice()->closeButton(), nullptr);
    EXPECT_EQ(view->actionNotice()->closeButton()->text(), u"Close"_s);

    view->actionNotice()->closeButton()->click();
    EXPECT_FALSE(thread->actionNotice());
    // The text is optional and must be absent, not merely empty, and the slot around it hidden.
    EXPECT_FALSE(view->actionNotice()->text());
    EXPECT_FALSE(view->actionNotice()->parentWidget()->isVisibleTo(view));
    EXPECT_EQ(thread->photoError(), u"Couldn't read that image."_s);
    EXPECT_TRUE(view->photoNotice()->parentWidget()->isVisibleTo(view));

    // A closed notice must not stay shut: the next text fills the same slot again.
    thread->setActionNotice(u"Again."_s);
    EXPECT_EQ(view->actionNotice()->text(), u"Again."_s);
}

TEST_F(MacThreadDetailViewTest, theLightboxCoversThePageUntilItsCloseClearsIt)
{
    showThread();
    EXPECT_EQ(view->lightbox(), nullptr);
    // The overlay exists only while the model holds an item, so it is fetched anew after each
    // change and no pointer to it is kept.
    thread->setLightbox(MacThreadLightboxItem{QUuid::createUuid(), samplePhoto(QSize(120, 80), 3), u"shot.png"_s});
    ASSERT_NE(view->lightbox(), nullptr);
    EXPECT_EQ(view->lightbox()->geometry(), view->rect());
    EXPECT_EQ(view->lightbox()->zoom(), 1.0);
    // Zoomed in before closing, so that the 1.0 after reopening proves the zoom isn't carried
    // over.
    view->lightbox()->zoomIn();
    Q_EMIT view->lightbox()->closeRequested();
    EXPECT_FALSE(thread->lightbox());
    EXPECT_EQ(view->lightbox(), nullptr);

    thread->setLightbox(MacThreadLightboxItem{QUuid::createUuid(), samplePhoto(QSize(120, 80), 4), u"again"_s});
    ASSERT_NE(view->lightbox(), nullptr);
    EXPECT_EQ(view->lightbox()->zoom(), 1.0) << "every opening starts afresh";
}

TEST_F(MacThreadDetailViewTest, theVoiceDraftCardFollowsTheDraftAndItsButtonsReachTheModel)
{
    showThread();
    EXPECT_EQ(view->voiceCard(), nullptr);
    dictate(u"check the logs"_s);
    ASSERT_TRUE(thread->voice());
    ASSERT_NE(view->voiceCard(), nullptr);
    EXPECT_TRUE(view->voiceCard()->destinationText()->text().contains(u"Fix the parser"_s));
    // Editing moves the dictated text into the composer's draft and clears the voice draft, which
    // in turn removes the card.
    view->voiceCard()->editButton()->click();
    EXPECT_FALSE(thread->voice());
    EXPECT_EQ(view->voiceCard(), nullptr);
    EXPECT_EQ(thread->draft(), u"check the logs"_s);
}

TEST_F(MacThreadDetailViewTest, aPendingApprovalWaitsAboveTheComposer)
{
    const QJsonObject request{{u"id"_s, u"a1"_s},          {u"agent"_s, u"claude"_s},  {u"origin"_s, u"studio"_s},
                              {u"session"_s, u"s"_s},      {u"thread"_s, u"t9"_s},     {u"project"_s, u"p"_s},
                              {u"tool"_s, u"Bash"_s},      {u"input_text"_s, u"ls"_s}, {u"digest"_s, u"d"_s},
                              {u"expires_at"_s, clock.wallSeconds() + 60}, {u"state"_s, u"pending"_s}};
    hub.on("GET", u"/v1/approvals"_s)
        .reply(HubReply::json(QJsonObject{{u"enabled"_s, true}, {u"requests"_s, QJsonArray{request}}}));
    showThread();
    ASSERT_TRUE(waitUntil([this] { return !thread->pendingApprovals().isEmpty(); }));
    settle();
    ASSERT_EQ(view->prompts()->prompts().size(), 1);
    EXPECT_TRUE(view->prompts()->isVisibleTo(view));
    // Below the history and the notices, above the composer.
    EXPECT_LT(view->prompts()->geometry().bottom(), view->composer()->mapTo(view, QPoint()).y());
    // Whole in sight: the card arrived while the stack was hidden and took its height then.
    const QWidget* card = view->prompts()->prompts().first();
    const QWidget* sight = view->prompts()->findChild<QScrollArea*>()->viewport();
    // The card's rectangle is mapped into the scroll area's viewport. Lying wholly inside means
    // nobody has to scroll to see the card.
    EXPECT_TRUE(sight->rect().contains(QRect(card->mapTo(sight, QPoint()), card->size())))
        << "card " << card->height() << " in sight " << sight->height();
}

TEST_F(MacThreadDetailViewTest, voiceDestinationNamesWhatTellsTheCardApart)
{
    SessionCard card = threadCard(u"thread-aaaaaaaa"_s);
    card.agent = u"codex"_s;
    SessionCard twin = threadCard(u"thread-bbbbbbbb"_s);
    twin.agent = u"codex"_s;
    // With no other card of that title, the title alone is enough. The twin shares title and
    // agent, so something more is added after a dot; only its presence is checked, not its
    // wording.
    EXPECT_EQ(MacThreadDetailView::voiceDestination(card, {card}), u"Fix the parser"_s);
    const QString told = MacThreadDetailView::voiceDestination(card, {card, twin});
    EXPECT_TRUE(told.startsWith(u"Fix the parser \u00B7 "_s)) << qPrintable(told);
}

TEST_F(MacThreadDetailViewTest, leavingStopsTheDictationAndPausesTheCountdownWithoutSending)
{
    showThread();
    thread->dictationPressBegan();
    // No time passes, so the recorder must start without waiting for any delay.
    advance(0);
    ASSERT_NE(thread->recorder(), nullptr);
    EXPECT_TRUE(view->liveCaptureCard()->isVisibleTo(view));
    // Deleting the view stands for leaving the page; the recorder belongs to the model and has to
    // be gone from it too.
    delete view;
    view = nullptr;
    EXPECT_EQ(thread->recorder(), nullptr);

    // A countdown with 2 seconds left, set on the model before the page is shown again.
    VoiceDraft counting;
    counting.text = u"ship it"_s;
    counting.ends = clock.wallTime().addSecs(2);
    counting.cooldownTotal = 2;
    MacThreadModelTestPeer::setVoice(*thread, counting);
    showOpened();
    delete view;
    view = nullptr;
    ASSERT_TRUE(thread->voice());
    // Pausing drops the end time and sets the flag but keeps the draft. The 5 seconds below run
    // well past the 2 that were left, so a countdown still running would have posted the message.
    EXPECT_FALSE(thread->voice()->ends);
    EXPECT_TRUE(thread->voice()->countdownPaused);
    advance(5);
    EXPECT_TRUE(hub.requests("POST", u"/v1/tell"_s).isEmpty());
}

// Drops, as the desktop's drag and drop delivers them.
class MacThreadDetailViewDrops : public DetailFixture {
protected:
    // Drops the data on the view; whether the view took it.
    bool drop(QMimeData& data)
    {
        const QPointF centre = QRectF(view->rect()).center();
        QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &enter);
        // Noted between the two events, because the highlight must be gone again once the drop is
        // handled.
        highlighted = view->dropHighlight()->isVisibleTo(view);
        QDropEvent dropped(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Sent even if the enter event was refused, where a desktop would normally deliver no
        // drop, so the drop handler's own refusal is tested as well.
        QCoreApplication::sendEvent(view, &dropped);
        EXPECT_FALSE(view->dropHighlight()->isVisibleTo(view)) << "off once dropped";
        return dropped.isAccepted();
    }

    // Ends on either outcome, so a refusal needn't run into the timeout. True says only that one
    // of them happened; the caller has to check which.
    bool stagedOrRefused(qsizetype staged)
    {
        return waitUntil([this, staged] { return thread->stagedPhotos().size() == staged || thread->photoError(); });
    }

    // The caller owns the result; the tests hold it in a unique_ptr.
    static QMimeData* files(const QList<QUrl>& urls)
    {
        auto* data = new QMimeData;
        data->setUrls(urls);
        return data;
    }

    QString writePng(const QString& name)
    {
        const QString path = folder.filePath(name);
        // An EXPECT, since the ASSERT macros return without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(samplePhoto(QSize(64, 48), 5).save(path, "PNG"));
        return path;
    }

    QTemporaryDir folder;
    // Whether the highlight was showing during the latest drop, after the enter event and before
    // the drop itself.
    bool highlighted = false;
};

TEST_F(MacThreadDetailViewDrops, localImageFilesAreStagedEachUnderItsName)
{
    showThread();
    std::unique_ptr<QMimeData> data(files({QUrl::fromLocalFile(writePng(u"one.png"_s)),
                                           QUrl::fromLocalFile(writePng(u"two.png"_s))}));
    EXPECT_TRUE(drop(*data));
    EXPECT_TRUE(highlighted);
    ASSERT_TRUE(waitUntil([this] { return thread->stagedPhotos().size() == 2; }));
    QStringList names{thread->stagedPhotos()[0].name, thread->stagedPhotos()[1].name};
    // Sorted so that the test doesn't depend on which file is staged first.
    names.sort();
    EXPECT_EQ(names, (QStringList{u"one.png"_s, u"two.png"_s}));
}

TEST_F(MacThreadDetailViewDrops, aBareImageIsStagedAsDroppedImage)
{
    showThread();
    QMimeData bytes;
    QByteArray png;
    {
        // The inner block closes the buffer before its bytes are handed to the mime data.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        samplePhoto(QSize(40, 30), 6).save(&buffer, "PNG");
    }
    bytes.setData(u"image/png"_s, png);
    EXPECT_TRUE(drop(bytes));
    ASSERT_TRUE(waitUntil([this] { return thread->stagedPhotos().size() == 1; }));
    // A bare image brings no file name, so it gets a fixed one, ending in .jpg even though PNG
    // bytes were dropped.
    EXPECT_EQ(thread->stagedPhotos()[0].name, u"Dropped image.jpg"_s);

    QMimeData own;
    // An image object this time, not encoded bytes; both forms end up staged under the same name.
    own.setImageData(samplePhoto(QSize(40, 30), 7));
    EXPECT_TRUE(drop(own));
    ASSERT_TRUE(waitUntil([this] { return thread->stagedPhotos().size() == 2; }));
    EXPECT_EQ(thread->stagedPhotos()[1].name, u"Dropped image.jpg"_s);
}

TEST_F(MacThreadDetailViewDrops, aThreadThatTakesNoRepliesRefusesDropsWithoutAHighlight)
{
    SessionCard routeless = threadCard();
    // Without a route the thread takes no replies. The file itself is a good PNG, so the refusal
    // can come only from the thread.
    routeless.route.reset();
    showThread(routeless);
    std::unique_ptr<QMimeData> data(files({QUrl::fromLocalFile(writePng(u"one.png"_s))}));
    EXPECT_FALSE(drop(*data));
    EXPECT_FALSE(highlighted);
    advance(0);
    EXPECT_TRUE(thread->stagedPhotos().isEmpty());
}

TEST_F(MacThreadDetailViewDrops, whatIsNoLocalRegularImageFileIsRefusedAtOnceWithTheUiResponsive)
{
    showThread();
    const QString fifo = folder.filePath(u"pipe.png"_s);
    // Named like an image, so the ending alone would let it pass. Opening or reading a pipe that
    // has no writer can block forever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = folder.filePath(u"link.png"_s);
    // The target is a proper PNG, so it is the link itself that gets refused.
    ASSERT_TRUE(QFile::link(writePng(u"real.png"_s), link));
    const QString large = folder.filePath(u"large.png"_s);
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Grows the file to one byte over the limit without writing any content.
        ASSERT_TRUE(file.resize(AttachableImageMaximumBytes + 1));
    }

    // Turned down during the drag, before any highlight. The local paths below are refused later,
    // through the photo error.
    std::unique_ptr<QMimeData> web(files({QUrl(u"http://127.0.0.1:9/cat.png"_s)}));
    EXPECT_FALSE(drop(*web)) << "nothing is fetched";
    EXPECT_FALSE(highlighted);

    for (const QString& path : {fifo, link, large}) {
        SCOPED_TRACE(qPrintable(path));
        // An error left from the previous path would end the wait below before this path had been
        // judged.
        thread->clearPhotoError();
        std::unique_ptr<QMimeData> data(files({QUrl::fromLocalFile(path)}));
        // The main thread never waits on the file: a read of the pipe, which no one writes, would
        // never return.
        drop(*data);
        // Asking for one photo lets the wait also end if the file is wrongly staged; the next
        // check then fails plainly, without a timeout.
        ASSERT_TRUE(stagedOrRefused(1));
        EXPECT_TRUE(thread->stagedPhotos().isEmpty());
        EXPECT_EQ(thread->photoError(), u"Couldn't read that image."_s);
    }
}

}  // namespace
