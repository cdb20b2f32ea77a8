/*
 * Drives the thread model's photo path from staging to upload against the fixture's scripted hub.
 * Images come in as QImages, file URLs or pasted MIME data, wait in stagedPhotos(), and leave
 * together as Base64 JPEGs in one POST. The helpers turn a captured request back into JPEG bytes,
 * so the tests can judge what the hub received as well as what the model shows. Encoding and
 * replies are asynchronous: a test scripts the reply before it sends, then runs a task or waits
 * for the pending entry before it reads the result.
 */
#include "ThreadSendFixture.h"

#include "content/MacPhotoEncoder.h"
#include "support/PhotoSamples.h"

#include <QFile>
#include <QJsonArray>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThreadPool>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

class MacThreadModelPhotosTest : public ThreadSendFixture {
protected:
    // The QFile closes on return, so the bytes are flushed before the caller uses the URL. The
    // open is checked with EXPECT because gtest's ASSERT macros need a function that returns void.
    QUrl writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    }

    // Seeds start at 1 on each call, so photos(2) followed by photos(3) asks for seeds 1 and 2
    // twice.
    static QList<QImage> photos(int count)
    {
        QList<QImage> made;
        for (int seed = 1; seed <= count; ++seed)
            made.append(samplePhoto({64, 48}, quint32(seed)));
        return made;
    }

    // Reads through the fixture's thread pointer, so openThread() has to run first. The names keep
    // staging order.
    QStringList stagedNames() const
    {
        QStringList names;
        for (const MacStagedPhoto& photo : thread->stagedPhotos())
            names.append(photo.name);
        return names;
    }

    // The JPEGs an upload carried, decoded from Base64.
    static QList<QByteArray> uploadedJpegs(const HubRequest& request)
    {
        // A single photo travels as a string under "image", several as an array under "images". A
        // body with neither gives an empty list, because a missing value converts to an empty
        // array.
        const QJsonObject body = bodyOf(request);
        if (body.contains(u"image"_s))
            return {QByteArray::fromBase64(body.value(u"image"_s).toString().toLatin1())};
        QList<QByteArray> jpegs;
        for (const QJsonValue& image : body.value(u"images"_s).toArray())
            jpegs.append(QByteArray::fromBase64(image.toString().toLatin1()));
        return jpegs;
    }

    // Counts the z5 route alone; uploads to a card thread go to another path and are looked up
    // separately.
    QList<HubRequest> uploads() const { return hub.requests("POST", u"/v1/z5/photo"_s); }

    QTemporaryDir files;
};

}  // namespace

TEST_F(MacThreadModelPhotosTest, stagesUpToFourAndRefusesTheRest)
{
    MacThreadModel& opened = openThread();
    // One name for two images: the second is named after its place, "Photo 2.jpg". The next call
    // brings three more, of which two fit as numbers 3 and 4, and the fifth image is refused with
    // the error.
    opened.stagePhotos(photos(2), {u"a.png"_s});
    opened.stagePhotos(photos(3), {});
    EXPECT_EQ(stagedNames(), (QStringList{u"a.png"_s, u"Photo 2.jpg"_s, u"Photo 3.jpg"_s, u"Photo 4.jpg"_s}));
    EXPECT_EQ(opened.photoError(), u"You can attach up to 4 images at a time."_s);

    // A copy of the full list. It shows that a refused fifth photo changes nothing, and the
    // removal loop can walk it while the model's own list shrinks.
    const QList<MacStagedPhoto> four = opened.stagedPhotos();
    opened.stagePhotos(photos(1), {u"fifth.png"_s});
    EXPECT_EQ(opened.stagedPhotos(), four);
    EXPECT_EQ(opened.photoError(), u"You can attach up to 4 images at a time."_s);

    for (const MacStagedPhoto& photo : four)
        opened.removeStagedPhoto(photo.id);
    EXPECT_TRUE(opened.stagedPhotos().isEmpty());
    // Removing the staged photos also clears the limit error.
    EXPECT_FALSE(opened.photoError());
}

TEST_F(MacThreadModelPhotosTest, attachingRefusesWhatIsNoPhotoFileAtOnce)
{
    MacThreadModel& opened = openThread();
    const QString fifo = files.filePath(u"pipe.png"_s);
    // Must succeed, or the fifo case would only repeat the missing file case.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        const char* name;
        QUrl url;
    } cases[] = {
        {"fifoNobodyWrites", QUrl::fromLocalFile(fifo)},  // opening it must not wait for a writer
        {"decompressionBomb", writeFile(u"bomb.png"_s, decompressionBomb())},
        {"notAnImage", writeFile(u"notes.png"_s, "just text")},
        {"missing", QUrl::fromLocalFile(files.filePath(u"gone.jpg"_s))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each URL is attached alone, so nothing readable is left in the batch and the error has
        // to be reported. The task runs to its end here, so a read that blocked on the fifo would
        // hold up the test.
        runTask(opened.attachImageFiles({c.url}));
        EXPECT_TRUE(opened.stagedPhotos().isEmpty());
        EXPECT_EQ(opened.photoError(), u"Couldn't read that image."_s);
    }

    const QUrl good = writeFile(u"cat.jpg"_s, encodedImage(samplePhoto({80, 60}), "jpeg"));
    // One readable file is enough: the fifo is skipped, the photo is staged, and the error left by
    // the loop above is cleared.
    runTask(opened.attachImageFiles({QUrl::fromLocalFile(fifo), good}));
    EXPECT_EQ(stagedNames(), QStringList{u"cat.jpg"_s});
    EXPECT_FALSE(opened.photoError());
}

TEST_F(MacThreadModelPhotosTest, pasteTakesABareImageOnlyWhenNoTextCompetes)
{
    MacThreadModel& opened = openThread();
    // With text beside the image the paste is declined, and the false result leaves the data to
    // the text paste.
    QMimeData both;
    both.setText(u"some words"_s);
    both.setData(u"image/png"_s, encodedImage(samplePhoto({40, 30}), "png"));
    EXPECT_FALSE(opened.pasteImages(&both));

    QMimeData image;
    image.setData(u"image/png"_s, encodedImage(samplePhoto({40, 30}), "png"));
    // The same image data is refused while the rename is showing and taken once it is closed, so
    // the rename alone decides.
    opened.setShowingRename(true);
    EXPECT_FALSE(opened.pasteImages(&image));
    opened.setShowingRename(false);
    EXPECT_TRUE(opened.pasteImages(&image));
    // pasteImages answers true before the photo is staged, so the list has to be awaited.
    ASSERT_TRUE(waitUntil([&] { return !opened.stagedPhotos().isEmpty(); }));
    EXPECT_EQ(stagedNames(), QStringList{u"Pasted image.jpg"_s});
    EXPECT_EQ(opened.stagedPhotos()[0].image.size(), QSize(40, 30));
}

TEST_F(MacThreadModelPhotosTest, aCopiedTextFileIsLeftToTheTextPaste)
{
    MacThreadModel& opened = openThread();
    const QUrl notes = writeFile(u"notes.txt"_s, "shopping list\n");
    QMimeData copied;
    copied.setUrls({notes});
    // The copied file offers its path as text next to the URL, and the URL does not name an image.
    copied.setText(notes.toLocalFile());
    EXPECT_FALSE(opened.pasteImages(&copied));
    // Watches for 300 ms because attaching reports errors asynchronously: a text file wrongly
    // taken as a photo would show up as a late photoError.
    EXPECT_FALSE(spinUntil([&] { return opened.photoError().has_value(); }, std::chrono::milliseconds(300)));
    EXPECT_TRUE(opened.stagedPhotos().isEmpty());
}

TEST_F(MacThreadModelPhotosTest, aLargePhotoIsSentWithinTheRelayBudget)
{
    MacThreadModel& opened = openThread();
    hub.on("POST", u"/v1/z5/photo"_s).reply(HubReply::json(ok()));
    const QUrl camera = writeFile(u"camera.jpg"_s, encodedImage(samplePhoto({4000, 3000}), "jpeg"));
    runTask(opened.attachImageFiles({camera}));
    ASSERT_EQ(opened.stagedPhotos().size(), 1);
    // The blanks around the draft and the CRLF exercise the cleaning: the entry shows
    // "look\nhere", while the uploaded caption has a space in place of the line break.
    opened.setDraft(u" look\r\nhere "_s);
    opened.setSendMode(MacThreadModel::SendMode::steer);  // photos ignore the mode
    opened.send();

    // Unlike a text message, a photo message has no entry when send() returns, so wait for one
    // before asking settled() for its state.
    ASSERT_TRUE(waitUntil([&] { return !opened.pending().isEmpty(); }));
    EXPECT_EQ(describe(settled(1).state), "sent Delivered");
    EXPECT_EQ(opened.pending()[0].via, u"photo"_s);
    EXPECT_EQ(opened.pending()[0].text, u"look\nhere"_s);
    EXPECT_TRUE(opened.stagedPhotos().isEmpty());
    EXPECT_EQ(opened.draft(), QString());
    EXPECT_FALSE(opened.sendingPhoto());
    ASSERT_EQ(uploads().size(), 1);
    const QJsonObject body = bodyOf(uploads()[0]);
    EXPECT_EQ(body.value(u"text"_s), u"look here"_s);
    EXPECT_EQ(body.value(u"origin"_s), u"studio"_s);
    // 36 characters is a UUID written with hyphens and no braces: 32 hex digits and 4 hyphens.
    EXPECT_EQ(body.value(u"attempt"_s).toString().size(), 36);
    const QList<QByteArray> jpegs = uploadedJpegs(uploads()[0]);
    ASSERT_EQ(jpegs.size(), 1);
    // The budget is compared with the decoded JPEG; the Base64 text in the body is about a third
    // longer.
    EXPECT_LE(jpegs[0].size(), MacPhotoEncoder::RelayBudget);
    // A failed decode gives a null image of width 0, so this proves the bytes are a readable JPEG.
    EXPECT_TRUE(QImage::fromData(jpegs[0], "jpeg").width() > 0);
    EXPECT_TRUE(hub.requests("POST", u"/v1/z5/action"_s).isEmpty());
}

TEST_F(MacThreadModelPhotosTest, severalPhotosToACardThreadKeepAnEditedDraft)
{
    // A card thread uploads to the cards route, and the last check makes sure that the z5 route
    // stays unused.
    MacThreadModel& opened = openThread(sendCard(u"mcp:c1"_s));
    hub.on("POST", u"/v1/cards/photo"_s).reply(HubReply::json(ok()));
    opened.stagePhotos(photos(2), {});
    // A blank caption is allowed with photos; the entry then shows the count, "2 images".
    opened.setDraft(u"   "_s);
    runTask([&]() -> QCoro::Task<> {
        // A QCoro task starts running when it is called, so the send is already under way with the
        // blank draft when the next line changes it. Finishing must not clear the newer text.
        QCoro::Task<> sending = opened.sendPhotos(opened.draft(), false, true);
        opened.setDraft(u"typed meanwhile"_s);  // the encoding runs off the main thread now
        co_await std::move(sending);
    });
    EXPECT_EQ(opened.draft(), u"typed meanwhile"_s);
    EXPECT_EQ(describe(settled(1).state), "sent Delivered");
    EXPECT_EQ(opened.pending()[0].text, u"2 images"_s);
    const QList<HubRequest> sent = hub.requests("POST", u"/v1/cards/photo"_s);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(uploadedJpegs(sent[0]).size(), 2);
    EXPECT_FALSE(bodyOf(sent[0]).contains(u"image"_s));
    EXPECT_TRUE(uploads().isEmpty());
}

TEST_F(MacThreadModelPhotosTest, aSecondSendWhileThePhotosEncodeIsRefused)
{
    MacThreadModel& opened = openThread();
    hub.on("POST", u"/v1/z5/photo"_s).reply(HubReply::json(ok()));
    // With one pool thread a second encoding would end only after the first upload was answered,
    // which is when it used to go out as a second message.
    struct OnePoolThread {
        // Initialised before the constructor body changes the limit. The pool is shared by the
        // whole process, so the destructor puts the old value back even when an ASSERT leaves the
        // test early.
        const int before = QThreadPool::globalInstance()->maxThreadCount();
        OnePoolThread() { QThreadPool::globalInstance()->setMaxThreadCount(1); }
        ~OnePoolThread() { QThreadPool::globalInstance()->setMaxThreadCount(before); }
    } onePoolThread;
    QList<QImage> cameraPhotos;
    for (quint32 seed = 1; seed <= 4; ++seed)
        cameraPhotos.append(samplePhoto({3000, 2000}, seed));
    opened.stagePhotos(cameraPhotos, {});
    opened.setDraft(u"the whiteboard"_s);
    runTask([&]() -> QCoro::Task<> {
        QCoro::Task<> first = opened.sendPhotos(opened.draft(), false, true);
        // Both sends start before either is awaited, so this one meets an encoding in progress. It
        // must end without an upload or an entry of its own.
        QCoro::Task<> again = opened.sendPhotos(opened.draft(), false, true);  // Return pressed again
        co_await std::move(first);
        co_await std::move(again);
    });
    EXPECT_EQ(uploads().size(), 1);
    ASSERT_EQ(opened.pending().size(), 1);
    EXPECT_EQ(describe(settled(1).state), "sent Delivered");
    EXPECT_TRUE(opened.stagedPhotos().isEmpty());

    // Once the upload is answered the composer sends again.
    opened.stagePhotos(photos(1), {});
    runTask(opened.sendPhotos(QString(), false, true));
    EXPECT_EQ(uploads().size(), 2);
}

TEST_F(MacThreadModelPhotosTest, aRefusedUploadIsShownAndDropped)
{
    MacThreadModel& opened = openThread();
    hub.on("POST", u"/v1/z5/photo"_s).reply(HubReply::error(409, u"not_ready"_s, {}));
    opened.stagePhotos(photos(1), {});
    opened.send();
    ASSERT_TRUE(waitUntil([&] { return !opened.pending().isEmpty(); }));
    // A not_ready answer is definite: nothing was sent, and the state carries no retry mark. That
    // is why retryPending below leaves the entry alone and uploads nothing.
    EXPECT_EQ(describe(settled(1).state), "failed Fix the build can't take messages yet | Nothing was sent.");
    EXPECT_EQ(opened.pending()[0].text, u"1 image"_s);
    EXPECT_EQ(opened.photoError(), u"Nothing was sent."_s);
    opened.retryPending(1);
    EXPECT_EQ(opened.pending().size(), 1);
    EXPECT_EQ(uploads().size(), 1);
}

TEST_F(MacThreadModelPhotosTest, aRetryUploadsTheSameAttemptWithANewKey)
{
    MacThreadModel& opened = openThread();
    // An answer that cannot be read leaves the photos to send again.
    hub.on("POST", u"/v1/z5/photo"_s).reply(HubReply::status(200).body(QByteArray(40'000, ' '), "application/json"));
    opened.stagePhotos(photos(1), {});
    opened.send();
    ASSERT_TRUE(waitUntil([&] { return !opened.pending().isEmpty(); }));
    // rfind from position 0 is a prefix test; the rest of the message is left open.
    EXPECT_EQ(describe(settled(1).state).rfind("failed Couldn't send", 0), 0u);
    EXPECT_TRUE(opened.photoError());

    hub.on("POST", u"/v1/z5/photo"_s).reply(HubReply::json(ok()));
    opened.retryPending(1);
    // The retry replaces entry 1 with entry 2. Waiting for the id keeps the old entry from being
    // mistaken for the new one.
    ASSERT_TRUE(waitUntil([&] { return !opened.pending().isEmpty() && opened.pending()[0].id == 2; }));
    EXPECT_EQ(describe(settled(2).state), "sent Delivered");
    EXPECT_FALSE(opened.photoError());
    ASSERT_EQ(uploads().size(), 2);
    EXPECT_EQ(bodyOf(uploads()[0]), bodyOf(uploads()[1]));  // same images, caption and attempt
    EXPECT_NE(uploads()[0].header("Idempotency-Key"), uploads()[1].header("Idempotency-Key"));
}

TEST_F(MacThreadModelPhotosTest, aConfirmedUploadIsSentConfirmed)
{
    MacThreadModel& opened = openThread();
    hub.on("POST", u"/v1/z5/photo"_s).reply(HubReply::error(409, u"confirmation_required"_s, {}));
    opened.stagePhotos(photos(1), {});
    opened.send();
    ASSERT_TRUE(waitUntil([&] { return !opened.pending().isEmpty(); }));
    EXPECT_EQ(describe(settled(1).state), "confirm");
    // A request for confirmation is a question and not a failure, so no photo error appears.
    EXPECT_FALSE(opened.photoError());

    hub.on("POST", u"/v1/z5/photo"_s).reply(HubReply::json(ok()));
    opened.confirmPending(1);
    ASSERT_TRUE(waitUntil([&] { return !opened.pending().isEmpty() && opened.pending()[0].id == 2; }));
    EXPECT_EQ(describe(settled(2).state), "sent Delivered");
    EXPECT_EQ(bodyOf(uploads()[1]).value(u"confirmed"_s), true);
    // The first upload leaves the field out altogether instead of sending false.
    EXPECT_FALSE(bodyOf(uploads()[0]).contains(u"confirmed"_s));
}
