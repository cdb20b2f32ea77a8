/*
 * Drives the image attachment view from a block to its settled state and checks what it shows,
 * which requests it makes and what it leaves in the cache. A test scripts the hub's replies, hosts
 * a view in a fresh bubble, waits for it to settle, then compares pixels, title row, hub requests
 * or cache. Held replies freeze a load midway, so that hiding, deleting or re-pointing the view
 * happens at a known moment. The cache and the view share a generation number, and moving it on
 * stands for a change of pairing.
 */
#include "ContentViewsHarness.h"

#include "contentviews/MacThreadAttachmentImageView.h"
#include "contentviews/detail/AttachmentImageButton.h"
#include "contentviews/detail/AttachmentTitleRow.h"
#include "support/PhotoSamples.h"
#include "support/TestHub.h"
#include "support/WaitUntil.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The generation the fixture's cache starts with and the views are given. Tests move to Generation
// + 1 to make a view's inputs, or cached images, belong to a former pairing.
constexpr qint64 Generation = 3;

// The RGB32 format has no alpha channel, so the colour read back is opaque and compares equal to a
// plain QColor. The fill is needed because a new QImage of a given size has undefined pixels.
QImage filled(QSize size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// PNG is lossless, so the decoded centre pixel can be compared exactly with the colour put in; a
// lossy format would need a tolerance.
QByteArray png(const QColor& colour, QSize size = {40, 30})
{
    return encodedImage(filled(size, colour), "png");
}

// A block with a type and a name but no source of pixels. Tests add sources through withAsset,
// withRef and withBytes, which take the block by value and return it, so the calls nest and never
// alter a shared block.
ThreadContentBlock imageBlock()
{
    ThreadContentBlock block;
    block.type = u"image"_s;
    block.name = u"shot.png"_s;
    return block;
}

ThreadContentBlock withAsset(ThreadContentBlock block, const QString& asset)
{
    block.asset = asset;
    return block;
}

ThreadContentBlock withRef(ThreadContentBlock block, const QString& ref)
{
    block.ref = ref;
    return block;
}

ThreadContentBlock withBytes(ThreadContentBlock block, const QByteArray& bytes)
{
    block.bytes = QString::fromLatin1(bytes.toBase64());
    return block;
}

// One pixel is enough because the test images are a single colour: for the default 40 by 30 image
// it is the one at (20, 15). Each source or hub gets its own colour, so this tells which one the
// shown image came from.
QColor centreColour(const QImage& image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The targets keep their query, so an attachment fetch is compared with its offset, origin, ref
// and thread as well as its path. The order is the one in which the hub lists its requests.
QStringList requestedPaths(const TestHub& hub)
{
    QStringList paths;
    for (const HubRequest& request : hub.requests())
        paths.append(QString::fromLatin1(request.target));
    return paths;
}

// Members are destroyed in reverse order, so the bubble goes first and takes its view with it
// while the cache and the hub still exist. Keep the bubble declared after those two.
class AttachmentImageViewTest : public ::testing::Test {
protected:
    HubClient clientOf(const TestHub& of) const { return HubClient(Pairing(of.baseUrl().toString(), u"token-1"_s)); }

    // Replaces the bubble, which deletes the former view, so pointers to the former view or its
    // children must not be used after a second call. The message and thread are fixed as "m1" and
    // "t1"; a test that fills the cache itself has to build its key from the same values. What
    // `passed` holds is kept, so a test that calls this repeatedly clears it when it matters.
    MacThreadAttachmentImageView* show(ThreadContentBlock block, std::optional<HubClient> client, bool user = false,
                                       qint64 generation = Generation)
    {
        bubble = std::make_unique<MessageBubble>(user);
        view = bubble->hold(new MacThreadAttachmentImageView(
            cache, {std::move(block), u"m1"_s, u"t1"_s, generation, std::move(client), user}));
        bubble->show();
        return view;
    }

    // Waits for the view to settle in `shown`, noting every state it passed through.
    bool settlesIn(MacThreadAttachmentImageView::Shown shown)
    {
        // The state is sampled each time the condition is checked. Asking for isLoading() to be
        // false as well keeps a state that shows while a load is still running from counting as
        // settled.
        return waitUntil([&] {
            passed.insert(int(view->shown()));
            return view->shown() == shown && !view->isLoading();
        });
    }
    bool passedThrough(MacThreadAttachmentImageView::Shown shown) const { return passed.contains(int(shown)); }

    TestHub hub;
    MacThreadAttachmentCache cache{Generation};
    std::unique_ptr<MessageBubble> bubble;
    // Owned by the bubble, which becomes its parent when hold() adds it to the layout. A test that
    // deletes the view itself must reset this pointer.
    MacThreadAttachmentImageView* view = nullptr;
    QSet<int> passed;
};

using Shown = MacThreadAttachmentImageView::Shown;

}  // namespace

TEST_F(AttachmentImageViewTest, inlineBytesShowWithoutLoadingOrAnyRequestEvenUnpaired)
{
    // The block also names an asset, yet there is no client to fetch it with. Had the view
    // preferred the asset to the bytes it would end in failed, as the unpaired asset row of
    // eachSourceIsTriedInTurn shows.
    show(withAsset(withBytes(imageBlock(), png(Qt::red)), u"a1"_s), std::nullopt);
    ASSERT_TRUE(settlesIn(Shown::image));
    EXPECT_FALSE(passedThrough(Shown::loading));
    EXPECT_EQ(centreColour(view->image()), QColor(Qt::red));
    EXPECT_TRUE(hub.requests().isEmpty());
    // What decoded is kept for the next view of the same block.
    EXPECT_FALSE(cache.image(view->inputs().cacheKey()).isNull());
}

TEST_F(AttachmentImageViewTest, aCachedImageIsShownWithoutDecodingOrFetching)
{
    const ThreadContentBlock block = withAsset(imageBlock(), u"a1"_s);
    const QImage cached = filled({20, 20}, Qt::green);
    // The key has to match the one the view works out for itself, hence the same generation,
    // message, thread and block that show() passes on.
    cache.insert(cached, MacThreadAttachmentCache::Key::of(Generation, u"m1"_s, u"t1"_s, block));
    show(block, clientOf(hub));
    ASSERT_TRUE(settlesIn(Shown::image));
    // Copies of a QImage share their pixel data and their cacheKey() until one is modified, so
    // equal keys prove that this is the very image put in the cache and not a newly decoded one
    // with the same colour.
    EXPECT_EQ(view->image().cacheKey(), cached.cacheKey());
    EXPECT_FALSE(passedThrough(Shown::loading));
    EXPECT_TRUE(hub.requests().isEmpty());
}

// The rows fix the order of the sources: inline bytes, then the asset, then the ref. Bytes that
// give no image fall through to the asset, but a failed asset fetch ends the load. Without a
// pairing, a block with neither asset nor ref stays idle, while one that has either, even as an
// empty text, fails; with a pairing, having neither fails too, and no request is made.
TEST_F(AttachmentImageViewTest, eachSourceIsTriedInTurn)
{
    // One reply carries the whole picture as base64 text, so the row for the ref expects a single
    // request, at offset 0.
    const QJsonObject chunk{{u"data"_s, QString::fromLatin1(png(Qt::blue).toBase64())}};
    const struct {
        const char* name;
        ThreadContentBlock block;
        bool paired;
        Shown shown;
        QString symbol;  // of the row, when no image shows
        // The targets this row alone should add to the hub's list; empty when the view must settle
        // without touching the network.
        QStringList requests;
    } cases[] = {
        {"badBase64FallsBackToTheAsset", withAsset(withBytes(imageBlock(), {}), u"a1"_s), true, Shown::image, {},
         {u"/v1/assets/a1"_s}},
        {"undecodableBytesFallBackToTheAsset", withAsset(withBytes(imageBlock(), "not an image"), u"a1"_s), true,
         Shown::image, {}, {u"/v1/assets/a1"_s}},
        {"theAssetWinsOverTheRef", withRef(withAsset(imageBlock(), u"a1"_s), u"r1"_s), true, Shown::image, {},
         {u"/v1/assets/a1"_s}},
        {"aRefAloneFetchesTheChunkedAttachment", withRef(imageBlock(), u"r1"_s), true, Shown::image, {},
         {u"/v1/z5/attachment?offset=0&origin=m1&ref=r1&thread=t1"_s}},
        {"neitherFailsAtOnceWhenPaired", imageBlock(), true, Shown::failed, u"photo.badge.exclamationmark"_s, {}},
        {"neitherStaysIdleWhenUnpaired", imageBlock(), false, Shown::idle, u"photo"_s, {}},
        {"anAssetFailsWhenUnpaired", withAsset(imageBlock(), u"a1"_s), false, Shown::failed,
         u"photo.badge.exclamationmark"_s, {}},
        {"anEmptyRefFailsWhenUnpaired", withRef(imageBlock(), QString()), false, Shown::failed,
         u"photo.badge.exclamationmark"_s, {}},
        {"anEmptyAssetFailsWhenUnpaired", withAsset(imageBlock(), QString()), false, Shown::failed,
         u"photo.badge.exclamationmark"_s, {}},
        {"aRefusedFetchFails", withAsset(imageBlock(), u"gone"_s), true, Shown::failed,
         u"photo.badge.exclamationmark"_s, {u"/v1/assets/gone"_s}},
        {"aRejectedTokenFails", withAsset(imageBlock(), u"locked"_s), true, Shown::failed,
         u"photo.badge.exclamationmark"_s, {u"/v1/assets/locked"_s}},
        {"fetchedBytesThatAreNoImageFail", withAsset(imageBlock(), u"text"_s), true, Shown::failed,
         u"photo.badge.exclamationmark"_s, {u"/v1/assets/text"_s}},
    };
    hub.on("GET", u"/v1/assets/a1"_s).reply(HubReply::status(200).body(png(Qt::blue), "image/png"));
    hub.on("GET", u"/v1/assets/gone"_s).reply(HubReply::error(404, u"not_found"_s, u"No such asset"_s));
    hub.on("GET", u"/v1/assets/locked"_s).reply(HubReply::status(401));
    hub.on("GET", u"/v1/assets/text"_s).reply(HubReply::status(200).body("hello", "text/plain"));
    hub.on("GET", u"/v1/z5/attachment"_s).reply(HubReply::json(chunk));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The hub's list grows across the rows, so each row compares only what follows this mark.
        // The first three rows make one request each, so the fourth starts with 3 here and mid(3)
        // leaves just its own.
        const qsizetype before = hub.requests().size();
        passed.clear();
        show(c.block, c.paired ? std::optional(clientOf(hub)) : std::nullopt);
        ASSERT_TRUE(settlesIn(c.shown));
        EXPECT_EQ(requestedPaths(hub).mid(before), c.requests);
        if (c.shown == Shown::image) {
            EXPECT_EQ(centreColour(view->image()), QColor(Qt::blue));
        } else {
            EXPECT_EQ(view->titleRow()->look().symbol, c.symbol);
            EXPECT_EQ(view->titleRow()->title(), u"shot.png"_s);
            EXPECT_TRUE(view->titleRow()->isVisible());
            EXPECT_FALSE(view->imageButton()->isVisible());
        }
        cache.setGeneration(cache.generation() + 1);  // nothing cached carries over to the next row
        // Back from 4 to 3, the generation show() gives its views. The rows share message, thread
        // and often the asset "a1", so an image kept from one row could otherwise satisfy a later
        // one without the request it expects.
        cache.setGeneration(Generation);
    }
}

TEST_F(AttachmentImageViewTest, aFetchShowsTheLoadingRowUntilTheImageArrives)
{
    hub.on("GET", u"/v1/assets/a1"_s).reply(HubReply::status(200).body(png(Qt::blue), "image/png").held());
    show(withAsset(imageBlock(), u"a1"_s), clientOf(hub));
    // Once the hub holds the reply the request is known to be under way and unable to finish, so
    // the loading state can be checked without racing against the fetch.
    ASSERT_TRUE(hub.waitForHeld(1));
    EXPECT_EQ(view->shown(), Shown::loading);
    EXPECT_TRUE(view->titleRow()->showsProgress());
    hub.releaseHeld();
    ASSERT_TRUE(settlesIn(Shown::image));
}

TEST_F(AttachmentImageViewTest, goingOffScreenCancelsTheFetchWithoutFailingAndComingBackLoadsAgain)
{
    hub.on("GET", u"/v1/assets/a1"_s).reply(HubReply::status(200).body(png(Qt::blue), "image/png").held());
    show(withAsset(imageBlock(), u"a1"_s), clientOf(hub));
    ASSERT_TRUE(hub.waitForHeld(1));
    view->hide();
    EXPECT_TRUE(hub.waitForClientClose(hub.lastRequest().connection));
    // The hub may notice the closed connection before the view has finished winding up its load,
    // so the view's own state needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    // A cancelled fetch has to end as idle and not as failed: nothing was wrong with the
    // attachment, and showing the view again must start a second load.
    EXPECT_FALSE(view->hasFailed());
    EXPECT_EQ(view->shown(), Shown::idle);

    view->show();
    ASSERT_TRUE(hub.waitForRequests(2));
    ASSERT_TRUE(hub.waitForHeld(1));
    EXPECT_EQ(view->shown(), Shown::loading);
    hub.releaseHeld();
    ASSERT_TRUE(settlesIn(Shown::image));
    EXPECT_EQ(hub.requests().size(), 2);
}

TEST_F(AttachmentImageViewTest, aViewThatGoesAwayMidFetchAbortsItsRequest)
{
    hub.on("GET", u"/v1/assets/a1"_s).reply(HubReply::status(200).body(png(Qt::blue), "image/png").held());
    show(withAsset(imageBlock(), u"a1"_s), clientOf(hub));
    ASSERT_TRUE(hub.waitForHeld(1));
    // Deleting a child widget takes it out of its parent and layout, so the bubble will not delete
    // it again. The pointer is cleared because the fixture would otherwise keep a dangling one.
    delete view;
    view = nullptr;
    EXPECT_TRUE(hub.waitForClientClose(hub.lastRequest().connection));
}

TEST_F(AttachmentImageViewTest, aPairingChangeMidLoadNeverShowsTheOldPairingsImage)
{
    // Both hubs serve the same path, the old one in red and the new one in blue, so the colour
    // alone shows whose image arrived.
    TestHub newHub;
    newHub.on("GET", u"/v1/assets/a1"_s).reply(HubReply::status(200).body(png(Qt::blue), "image/png"));
    hub.on("GET", u"/v1/assets/a1"_s).reply(HubReply::status(200).body(png(Qt::red), "image/png").held());
    const ThreadContentBlock block = withAsset(imageBlock(), u"a1"_s);
    show(block, clientOf(hub));
    ASSERT_TRUE(hub.waitForHeld(1));

    // The threads model moves the cache on; the thread views hand the view the new pairing.
    cache.setGeneration(Generation + 1);
    view->setInputs({block, u"m1"_s, u"t1"_s, Generation + 1, clientOf(newHub), false});
    EXPECT_TRUE(hub.waitForClientClose(hub.lastRequest().connection));
    hub.releaseHeld();
    ASSERT_TRUE(settlesIn(Shown::image));
    EXPECT_EQ(centreColour(view->image()), QColor(Qt::blue));
    // Exactly one entry, under the key of the new inputs: the old load must leave nothing in the
    // cache either.
    EXPECT_EQ(cache.order(), QStringList{view->inputs().cacheKey().text()});
    // Gives a late result of the first load time to be delivered, so the check after it would
    // catch red replacing blue.
    QTest::qWait(50);
    EXPECT_EQ(centreColour(view->image()), QColor(Qt::blue));
}

// Here only the cache moves to generation 4 while the view still has inputs of generation 3. The
// fetch is not cancelled and its reply arrives whole, but the image belongs to a generation the
// cache has left, so it is neither shown nor stored.
TEST_F(AttachmentImageViewTest, anImageThatArrivesAfterThePairingChangedIsDropped)
{
    hub.on("GET", u"/v1/assets/a1"_s).reply(HubReply::status(200).body(png(Qt::red), "image/png").held());
    show(withAsset(imageBlock(), u"a1"_s), clientOf(hub));
    ASSERT_TRUE(hub.waitForHeld(1));
    // The pairing changed, and the thread views have not caught up with it yet.
    cache.setGeneration(Generation + 1);
    hub.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    EXPECT_TRUE(view->image().isNull());
    EXPECT_EQ(cache.count(), 0);
}

// Covers the gap between having the bytes and having the image, for inline bytes and for fetched
// ones. Decoding is held up by blocking the thread pool, the view is given another block, and only
// then may the decoding run.
TEST_F(AttachmentImageViewTest, anImageStillDecodingWhenTheViewMovesOnIsNeverShown)
{
    hub.on("GET", u"/v1/assets/a1"_s).reply(HubReply::status(200).body(png(Qt::red), "image/png"));
    const std::pair<ThreadContentBlock, std::optional<HubClient>> sources[] = {
        {withBytes(imageBlock(), png(Qt::red)), std::nullopt},
        {withAsset(imageBlock(), u"a1"_s), clientOf(hub)},
    };
    // The pool's only worker is kept busy, so the image waits to be decoded.
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    // The global pool is shared by the whole process, so its size is put back however the test
    // ends; otherwise later tests would run with a single worker.
    const auto restorePool = qScopeGuard([&] { pool.setMaxThreadCount(threads); });
    for (const auto& [block, client] : sources) {
        // Starts with nothing to acquire, so the task below blocks the only worker until release()
        // is called.
        QSemaphore busy;
        pool.start([&busy] { busy.acquire(); });
        // Declared after the semaphore so that it runs before the semaphore is destroyed: the
        // worker's task refers to it and must have finished by then. On the normal path this
        // releases a second time, which merely leaves one unit unused.
        const auto freePool = qScopeGuard([&] {
            busy.release();
            pool.waitForDone();
        });
        show(block, client);
        QTest::qWait(200);  // any reply is read and the decoding queued

        // The new block names an asset but has no client, so the view settles in failed without a
        // request. That gives the checks below a definite state that differs from both loading and
        // image.
        view->setInputs({withAsset(imageBlock(), u"elsewhere"_s), u"m1"_s, u"t1"_s, Generation, std::nullopt, false});
        busy.release();
        pool.waitForDone();
        // The pool being done does not mean that its result has been handled; running the event
        // loop lets anything queued for the view arrive before the checks.
        QTest::qWait(50);
        EXPECT_TRUE(view->image().isNull());
        EXPECT_EQ(view->shown(), Shown::failed);
        EXPECT_EQ(cache.count(), 0);
    }
    // Only the second source fetches anything: the first has its bytes inline, and the block that
    // replaces each of them is unpaired.
    EXPECT_EQ(hub.requests().size(), 1);
}

TEST_F(AttachmentImageViewTest, anotherBlockStartsAfresh)
{
    show(withBytes(imageBlock(), png(Qt::red)), std::nullopt);
    ASSERT_TRUE(settlesIn(Shown::image));
    ThreadContentBlock other = withAsset(imageBlock(), u"elsewhere"_s);
    view->setInputs({other, u"m1"_s, u"t1"_s, Generation, std::nullopt, false});
    ASSERT_TRUE(settlesIn(Shown::failed));
    EXPECT_TRUE(view->image().isNull());
}

// A name that is present wins even when empty; the alternative text serves only when there is no
// name, and "Image" when there is neither. In the cleaning row the bell, the zero-width space and
// the direction override vanish and the newline becomes a space, giving "abc de".
TEST_F(AttachmentImageViewTest, theTitleIsTheNameElseTheAlternativeTextCleanedAndCut)
{
    const auto titled = [](std::optional<QString> name, std::optional<QString> alt) {
        ThreadContentBlock block = imageBlock();
        block.name = std::move(name);
        block.alt = std::move(alt);
        return MacThreadAttachmentImageView::title(block);
    };
    // Each of the 300 letters becomes "e" plus a combining accent: 600 UTF-16 units but 300
    // visible characters. Cutting at 256 units would leave 128 characters, so the count below
    // shows that the limit applies to whole characters.
    const QString longName = QString(300, u'e').replace(u"e"_s, u"e\u0301"_s);
    const struct {
        const char* name;
        QString title;
        QString expected;
    } cases[] = {
        {"fileName", titled(u"diagram.png"_s, u"a diagram"_s), u"diagram.png"_s},
        {"alternativeText", titled(std::nullopt, u"a diagram"_s), u"a diagram"_s},
        {"neither", titled(std::nullopt, std::nullopt), u"Image"_s},
        {"emptyName", titled(u""_s, u"a diagram"_s), u""_s},
        {"controlAndFormatCharactersCleaned", titled(u"a\u0007b\u200Bc\nd\u202Ee"_s, std::nullopt), u"abc de"_s},
        {"cleanedAlternativeText", titled(std::nullopt, u"line\tbreak\u0000"_s), u"line break"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.title, c.expected);
    }
    const QString cut = titled(longName, std::nullopt);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, cut);
    int count = 0;
    // The finder starts at position 0 and returns -1 past the end, so each successful step is the
    // end of one character.
    while (graphemes.toNextBoundary() >= 0)
        ++count;
    EXPECT_EQ(count, 256);
}

TEST_F(AttachmentImageViewTest, clickingTheRoundedImageInspectsItOnceAndHoverShowsTheBadge)
{
    show(withBytes(imageBlock(), png(Qt::red, {200, 200})), std::nullopt);
    ASSERT_TRUE(settlesIn(Shown::image));
    QSignalSpy inspected(view, &MacThreadAttachmentImageView::inspectRequested);
    AttachmentImageButton& button = *view->imageButton();
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));  // outside the rounded corner
    EXPECT_EQ(inspected.size(), 0);
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    ASSERT_EQ(inspected.size(), 1);
    EXPECT_EQ(inspected[0][0].value<QImage>().cacheKey(), view->image().cacheKey());
    EXPECT_EQ(inspected[0][1].toString(), u"shot.png"_s);

    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(view->isHovering());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(view->isHovering());
}

// The image is scaled by whichever limit binds first. 2000 by 200 shrinks by 0.13 to 260 by 26;
// 300 by 2000 shrinks by 0.095 to 28.5 by 190. In the 164-point bubble the margins of 12 on either
// side leave 140, so 400 by 200 becomes 140 by 70. The tolerance of 1 covers rounding to whole
// pixels.
TEST_F(AttachmentImageViewTest, theImageKeepsItsAspectWithin260By190Points)
{
    const struct {
        const char* name;
        QSize image;
        int bubbleWidth;
        QSize shown;
    } cases[] = {
        {"panoramaLimitedByWidth", {2000, 200}, 360, {260, 26}},
        {"tallScreenshotLimitedByHeight", {300, 2000}, 360, {29, 190}},
        {"narrowBubbleLimitsTheWidth", {400, 200}, 164, {140, 70}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bubble = std::make_unique<MessageBubble>(false, c.bubbleWidth);
        view = bubble->hold(new MacThreadAttachmentImageView(
            cache, {withBytes(imageBlock(), png(Qt::red, c.image)), u"m1"_s, u"t1"_s, Generation, std::nullopt, false}));
        bubble->show();
        ASSERT_TRUE(settlesIn(Shown::image));
        // hold() measured the view when it was added, before it had settled on its image, so the
        // bubble has to be fitted again before the image's rectangle means anything.
        bubble->fitHeight();
        QCoreApplication::processEvents();
        const QRectF shown = view->imageButton()->imageRect(view->imageButton()->size());
        EXPECT_NEAR(shown.width(), c.shown.width(), 1);
        EXPECT_NEAR(shown.height(), c.shown.height(), 1);
        cache.setGeneration(Generation + 1);
        cache.setGeneration(Generation);
    }
}

TEST_F(AttachmentImageViewTest, rowsAndImageTakeTheBubblesColoursAndNameThemselvesForScreenReaders)
{
    for (const bool user : {false, true}) {
        SCOPED_TRACE(user ? "the user's bubble" : "an agent's bubble");
        // An asset without a pairing is the quickest way to a title row: it fails without a
        // request.
        show(withAsset(imageBlock(), u"a1"_s), std::nullopt, user);
        ASSERT_TRUE(settlesIn(Shown::failed));
        const MacDrawingAppearance light{ColourScheme::light, false};
        EXPECT_EQ(view->titleRow()->look().colour,
                  user ? withOpacity(Qt::white, 0.8) : MacContentPalette::muted.resolve(light));
        EXPECT_EQ(view->titleRow()->look().background,
                  user ? withOpacity(Qt::black, 0.18) : withOpacity(MacContentPalette::ink.resolve(light), 0.06));
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(view->titleRow());
        EXPECT_EQ(row->role(), QAccessible::StaticText);
        EXPECT_EQ(row->text(QAccessible::Name), u"shot.png"_s);
    }
    show(withBytes(imageBlock(), png(Qt::red)), std::nullopt);
    ASSERT_TRUE(settlesIn(Shown::image));
    QAccessibleInterface* image = QAccessible::queryAccessibleInterface(view->imageButton());
    EXPECT_EQ(image->role(), QAccessible::Button);
    EXPECT_EQ(image->text(QAccessible::Name), u"shot.png"_s);
    EXPECT_EQ(image->text(QAccessible::Description), u"Click to inspect image"_s);
    EXPECT_EQ(view->imageButton()->toolTip(), u"shot.png"_s);

    // An image named with an empty text still names its button.
    ThreadContentBlock unnamed = withBytes(imageBlock(), png(Qt::red));
    // The visible title stays empty, since a present name wins, but a button without a name would
    // tell a screen reader nothing, so its accessible name falls back to "Image".
    unnamed.name = QString();
    show(unnamed, std::nullopt);
    ASSERT_TRUE(settlesIn(Shown::image));
    EXPECT_EQ(view->title(), QString());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view->imageButton())->text(QAccessible::Name), u"Image"_s);
}
