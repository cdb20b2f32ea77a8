/*
 * Drives a caption model with pieces and clears, applied directly or sent by a fake agent through
 * a socket, and checks the current piece, the earlier ones, the formatted lines and the order of
 * the change signals. The fixture records those signals in one list and puts the model on a manual
 * clock, so the grace before a clear elapses only when a test advances it. Socket deliveries cross
 * from the reader's thread to the main thread, so those tests must run the event loop before they
 * look at the model. The last tests cover the backlog between the two threads: what it may drop,
 * that dropping changes nothing in the model, and that a flood stays bounded.
 */
#include "speaker/MacCaptionModel.h"

#include "hub/DisplayText.h"
#include "support/FakeCaptionAgent.h"
#include "speaker/MacCaptionSource.h"
#include "speaker/detail/CaptionBacklog.h"
#include "support/ManualClock.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The defaults put pieces that differ just in number into one utterance of one process, so a test
// names an utterance or pid only where it wants a break. The number comes first here but third in
// the struct.
MacCaption piece(quint32 number, const QString& text, quint64 utterance = 5, quint32 pid = 40)
{
    return {pid, utterance, number, text};
}

// A delivery without a caption, which asks the model to clear.
const std::optional<MacCaption> Clear;

QStringList displayTexts(const MacCaptionModel& model)
{
    QStringList texts;
    for (const MacCaptionModel::FormattedEntry& entry : model.formattedEntries())
        texts.append(entry.displayText);
    return texts;
}

QList<quint32> pieceNumbers(const QList<MacCaption>& pieces)
{
    QList<quint32> numbers;
    for (const MacCaption& caption : pieces)
        numbers.append(caption.piece);
    return numbers;
}

class MacCaptionModelTest : public ::testing::Test {
protected:
    // The three signals have the same pointer-to-member type, which the braced list needs to
    // deduce its element type. Each emission appends a name, so the list shows both how often and
    // in which order the model announced its changes.
    MacCaptionModelTest()
    {
        for (const auto& [signal, name] : {std::pair{&MacCaptionModel::currentChanged, "current"},
                                           std::pair{&MacCaptionModel::previousChanged, "previous"},
                                           std::pair{&MacCaptionModel::formattedEntriesChanged, "entries"}})
            QObject::connect(&model, signal, [this, name] { published.append(QString::fromLatin1(name)); });
    }

    // The agent of the model's reader, connected.
    std::unique_ptr<FakeCaptionAgent> readingFrom(const QString& directory)
    {
        // The reader exists as soon as setSource returns, or not at all. The checks are EXPECT
        // with a null return because gtest's ASSERT returns without a value, which a function with
        // a result can't do; callers assert on the pointer instead.
        model.setSource(root.path(), directory);
        EXPECT_TRUE(model.reader());
        if (!model.reader())
            return nullptr;
        // The agent takes its socket path from the reader, so it starts listening after the reader
        // began. A first attempt to connect may find nothing there, and the short pause in the
        // services lets accept see the next one.
        auto agent = std::make_unique<FakeCaptionAgent>(model.reader()->path());
        EXPECT_TRUE(agent->accept());
        return agent;
    }

    // The model's time is the test's, and its reader retries soon.
    static MacCaptionModel::Services servicesOn(ManualClock& clock)
    {
        MacCaptionModel::Services services;
        // The services hold a pointer to the clock, not a copy, so the clock must outlive the
        // models built from them.
        services.sleeper = &clock;
        services.reader.pause = 20ms;
        return services;
    }

    // The order matters: members are built from top to bottom and destroyed in reverse, so the
    // clock is there before the services point at it and still there when the model goes.
    ManualClock clock;
    const MacCaptionModel::Services services = servicesOn(clock);
    MacCaptionModel model{services};
    QTemporaryDir folder;
    QTemporaryDir root;
    QStringList published;
};

// A line without a sentence end gets a trailing ellipsis and its successor a leading one. "so the
// build" therefore shows as "So the build…" and the next line as "…finally passed."; its full stop
// lets piece 3 start with a capital again.
TEST_F(MacCaptionModelTest, piecesOfOneUtteranceBuildItsLines)
{
    model.apply(piece(1, u"so the build"_s));
    model.apply(piece(2, u"finally passed."_s));
    model.apply(piece(3, u"next step"_s));

    ASSERT_TRUE(model.current());
    EXPECT_EQ(model.current()->piece, 3u);
    EXPECT_EQ(pieceNumbers(model.previous()), (QList<quint32>{1, 2}));
    EXPECT_EQ(displayTexts(model), (QStringList{u"So the build…"_s, u"…finally passed."_s, u"Next step…"_s}));
    // The id joins pid, utterance and piece number: 40, 5 and 3.
    EXPECT_EQ(model.formattedEntries().last().id(), u"40-5-3"_s);
    // Three pieces give three rounds of three signals. The first piece announces the previous list
    // too, though that list is still empty.
    EXPECT_EQ(published, (QStringList{u"previous"_s, u"entries"_s, u"current"_s, u"previous"_s, u"entries"_s,
                                      u"current"_s, u"previous"_s, u"entries"_s, u"current"_s}));
}

// A piece with the current number is a revision: it replaces the current text and adds nothing to
// the previous pieces. That is why "previous" is missing from the signals, unlike when a new
// number arrives.
TEST_F(MacCaptionModelTest, aRevisedPieceReplacesItsLineOnly)
{
    model.apply(piece(1, u"we shipped"_s));
    model.apply(piece(2, u"the fix"_s));
    published.clear();

    model.apply(piece(2, u"the fix today."_s));
    EXPECT_EQ(displayTexts(model), (QStringList{u"We shipped…"_s, u"…the fix today."_s}));
    EXPECT_EQ(pieceNumbers(model.previous()), QList<quint32>{1});
    EXPECT_EQ(published, (QStringList{u"entries"_s, u"current"_s}));

    published.clear();
    model.apply(piece(2, u"the fix today."_s));
    EXPECT_TRUE(published.isEmpty()) << "the same piece again publishes nothing";
}

// Pieces build on each other only within one utterance of one process and only while both texts
// hold something after cleaning. In each case here the model must forget what came before and show
// a single line.
TEST_F(MacCaptionModelTest, anotherUtteranceOrAnEmptyTextStartsOver)
{
    struct Case {
        const char* name;
        MacCaption current;
        MacCaption next;
    };
    // Most of the cases use rising numbers, so that the number alone would suggest a continuation:
    // piece 3 of process 41 has the same utterance as piece 2 of process 40 and must still start
    // over.
    const Case cases[] = {
        {"newUtterance", piece(2, u"one"_s), piece(1, u"two"_s, 6)},
        {"samePiecesOfAnotherProcess", piece(2, u"one"_s), piece(3, u"two"_s, 5, 41)},
        {"emptyNewText", piece(2, u"one"_s), piece(3, QString())},
        {"emptyCurrentText", piece(2, QString()), piece(3, u"two"_s)},
        {"textThatCleansToNothing", piece(2, u"one"_s), piece(3, u"\u200B\u2060"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.stop();
        // Gives the model something to lose. After "zero" and a non-empty piece 2 the previous
        // list holds piece 1, so finding it empty at the end shows that the model started over.
        model.apply(piece(1, u"zero"_s, c.current.utterance, c.current.pid));
        model.apply(c.current);
        model.apply(c.next);
        EXPECT_TRUE(model.previous().isEmpty());
        ASSERT_EQ(model.formattedEntries().size(), 1);
        // Holds for empty texts as well: an empty current piece still has its one entry.
        EXPECT_EQ(model.formattedEntries().first().piece, *model.current());
    }
}

// With piece 42 current, 41 pieces came before it and the limit of 40 drops piece 1. Pieces 2 to
// 41 stay as previous ones, and with the current piece that makes 41 entries.
TEST_F(MacCaptionModelTest, theFortySecondPieceKeepsTheNewestFortyBefore)
{
    for (quint32 n = 1; n <= 42; ++n)
        model.apply(piece(n, u"and then %1"_s.arg(n)));

    EXPECT_EQ(model.previous().size(), MacCaptionModel::MaxPrevious);
    EXPECT_EQ(model.previous().first().piece, 2u);
    ASSERT_EQ(model.formattedEntries().size(), 41);
    EXPECT_EQ(model.formattedEntries().first().piece.piece, 2u);
    // Lines are formatted by what still stands before them. Piece 2 would read "…and then 2…"
    // after piece 1, but with piece 1 gone it opens the list, so it loses the leading ellipsis and
    // gains a capital.
    EXPECT_EQ(model.formattedEntries().first().displayText, u"And then 2…"_s) << "a sentence start once first";
    EXPECT_EQ(model.formattedEntries()[1].displayText, u"…and then 3…"_s);
    EXPECT_EQ(model.formattedEntries().last().displayText, u"…and then 42…"_s);
}

// Direction overrides, zero-width characters and control characters are taken out, while a line
// break becomes a space so that the words stay apart. The stored text is cleaned but keeps its
// small "rm"; the capital belongs to the displayed line alone.
TEST_F(MacCaptionModelTest, piecesAreCleanedBeforeTheyAreShown)
{
    model.apply(piece(1, u"rm \u202Efdp.exe\u202C now\u200B.\u0007"_s));
    ASSERT_TRUE(model.current());
    EXPECT_EQ(model.current()->text, u"rm fdp.exe now."_s);
    EXPECT_EQ(displayTexts(model), QStringList{u"Rm fdp.exe now."_s});
    // The same number again, so this text replaces the first and a single line remains.
    model.apply(piece(1, u"line\nbreak"_s));
    EXPECT_EQ(displayTexts(model), QStringList{u"Line break…"_s});
}

// While the opening is active a clear is held back instead of carried out. The two steps of the
// clock bracket the default grace: nothing has gone after 0.34 s, everything has after 0.36 s, and
// the opening ends together with the captions.
TEST_F(MacCaptionModelTest, aClearWaitsForTheOpeningGrace)
{
    model.apply(piece(1, u"hello"_s));
    model.setOpeningActive(true);
    model.apply(std::nullopt);
    runTask(clock.advance(0.34s));
    EXPECT_TRUE(model.current()) << "still inside the grace";
    EXPECT_TRUE(model.openingActive());

    published.clear();
    runTask(clock.advance(0.02s));
    EXPECT_FALSE(model.current());
    EXPECT_TRUE(model.formattedEntries().isEmpty());
    EXPECT_FALSE(model.openingActive());
    // A clear announces the current piece first, whereas a new piece announces it last.
    EXPECT_EQ(published, (QStringList{u"current"_s, u"previous"_s, u"entries"_s}));
}

TEST_F(MacCaptionModelTest, aCaptionInsideTheGraceKeepsTheCaptions)
{
    model.apply(piece(1, u"hello"_s));
    model.setOpeningActive(true);
    model.apply(std::nullopt);
    runTask(clock.advance(0.2s));
    model.apply(piece(2, u"again"_s));
    // Runs the event loop before counting sleepers, so that a cancelled grace that finishes
    // through the loop has left the clock.
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.sleeping(), 0) << "the grace was cancelled";
    // Far beyond the grace: a clear that was still pending would take effect here and remove piece
    // 2.
    runTask(clock.advance(1s));
    ASSERT_TRUE(model.current());
    EXPECT_EQ(model.current()->piece, 2u);
}

// Two ways around the wait, both checked without moving the clock: a grace of zero clears inside
// apply, and with nothing shown there is nothing to hold, so the opening ends at once and no sleep
// begins.
TEST_F(MacCaptionModelTest, clearsAtOnceWithoutTheGrace)
{
    model.apply(piece(1, u"hello"_s));
    model.setOpeningActive(true);
    model.setOpeningGraceDuration(0);
    model.apply(std::nullopt);
    EXPECT_FALSE(model.current()) << "no grace to wait for";

    model.setOpeningGraceDuration(MacCaptionModel::DefaultOpeningGrace);
    model.setOpeningActive(true);
    // Emptied after the settings change, so that the list can only hold what the clear itself
    // publishes.
    published.clear();
    model.apply(std::nullopt);
    EXPECT_TRUE(published.isEmpty()) << "nothing shown, nothing published";
    EXPECT_FALSE(model.openingActive());
    EXPECT_EQ(clock.sleeping(), 0);
}

TEST(MacCaptionModel, aGraceWhoseModelWentBeforeItBeganNeverSleeps)
{
    // The model's own sleeper goes with it: a grace task that begins after it must not use it.
    struct CountingSleeper final : Sleeper {
        int begun = 0;
        QCoro::Task<> sleep(Seconds, CancelToken) override
        {
            ++begun;
            co_return;
        }
    } sleeper;
    // Held by pointer so that the test can destroy the model between the clear and the first turn
    // of the event loop. The sleeper is the test's own and outlives it, so its count can still be
    // read.
    auto model = std::make_unique<MacCaptionModel>(MacCaptionModel::Services{&sleeper, {}});
    model->apply(piece(1, u"hello"_s));
    model->setOpeningActive(true);
    model->apply(std::nullopt);
    model.reset();
    // Gives a grace task that was queued by the clear its chance to begin, now that the model is
    // gone.
    QCoreApplication::processEvents();
    EXPECT_EQ(sleeper.begun, 0);
}

TEST_F(MacCaptionModelTest, deliveriesFromTheSocketReachTheModel)
{
    const std::unique_ptr<FakeCaptionAgent> agent = readingFrom(folder.path());
    ASSERT_TRUE(agent);
    EXPECT_EQ(model.source(), root.path() + u'|' + folder.path());
    agent->send(CaptionFrames::caption(40, 5, 1, "hello there"));
    ASSERT_TRUE(waitUntil([&] { return model.current().has_value(); }));
    EXPECT_EQ(displayTexts(model), QStringList{u"Hello there…"_s});
    // A frame with pid 0 arrives as a clear. The opening is not active here, so no grace delays it
    // and the clock needs no advance.
    agent->send(CaptionFrames::caption(0, 0, 0, {}));
    EXPECT_TRUE(waitUntil([&] { return !model.current().has_value(); }));
}

// Setting the same pair of folders again keeps the running reader, and with it the connection.
// Another folder stops that reader, clears the captions and makes a new one; no folders at all
// leave neither reader nor source.
TEST_F(MacCaptionModelTest, oneReaderForOneSource)
{
    QTemporaryDir other;
    const std::unique_ptr<FakeCaptionAgent> agent = readingFrom(folder.path());
    ASSERT_TRUE(agent);
    const MacCaptionReader* first = model.reader();
    model.setSource(root.path(), folder.path());
    EXPECT_EQ(model.reader(), first) << "the same source again";
    model.apply(piece(1, u"shown"_s));
    published.clear();

    // Changes the directory and keeps the root, which is enough to count as another source.
    model.setSource(root.path(), other.path());
    EXPECT_NE(model.reader(), nullptr);
    EXPECT_TRUE(agent->waitForClose()) << "the first reader stopped";
    EXPECT_FALSE(model.current());
    EXPECT_EQ(published, (QStringList{u"current"_s, u"previous"_s, u"entries"_s}));

    model.setSource(std::nullopt, std::nullopt);
    EXPECT_EQ(model.reader(), nullptr);
    EXPECT_EQ(model.source(), std::nullopt);
}

TEST_F(MacCaptionModelTest, aReaderThatCannotBeMadeIsNotRetriedForTheSameSource)
{
    const QString missing = folder.path() + u"/later"_s;
    model.setSource(root.path(), missing);
    EXPECT_EQ(model.reader(), nullptr);
    // The source is remembered although no reader came of it; that is how the repeated call below
    // is recognised.
    EXPECT_TRUE(model.source());
    // Created with owner rights alone, as a reader requires. The folder would now do, so a reader
    // that is still missing shows that the same source was not tried again.
    ASSERT_TRUE(QDir().mkdir(missing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    model.setSource(root.path(), missing);
    EXPECT_EQ(model.reader(), nullptr);
    model.setSource(root.path(), folder.path());
    EXPECT_NE(model.reader(), nullptr);
}

TEST_F(MacCaptionModelTest, aDeliveryQueuedBeforeStopIsDropped)
{
    // The run without a stop is the control: it shows that the caption really waits in the event
    // loop and arrives with processEvents. Without it, the stopped run could pass because nothing
    // had been queued.
    for (const bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "stopped" : "running");
        model.stop();
        const std::unique_ptr<FakeCaptionAgent> agent = readingFrom(folder.path());
        ASSERT_TRUE(agent);
        // The answer to the probe shows the reader has handed the caption over before it.
        agent->send(CaptionFrames::caption(40, 5, 1, "late") + CaptionFrames::probe());
        ASSERT_EQ(agent->receive(1), "?");
        if (stopFirst)
            model.stop();
        QCoreApplication::processEvents();
        EXPECT_EQ(model.current().has_value(), !stopFirst);
    }
}

TEST_F(MacCaptionModelTest, aModelThatGoesStopsItsReader)
{
    std::unique_ptr<FakeCaptionAgent> agent;
    {
        MacCaptionModel going(services);
        going.setSource(root.path(), folder.path());
        ASSERT_TRUE(going.reader());
        agent = std::make_unique<FakeCaptionAgent>(going.reader()->path());
        ASSERT_TRUE(agent->accept());
        agent->send(CaptionFrames::caption(40, 5, 1, "queued for a model that goes"));
    }
    EXPECT_TRUE(agent->waitForClose());
    // The services set a pause of 20 ms between attempts, so a surviving reader would have come
    // back several times within these 100 ms.
    EXPECT_FALSE(agent->accept(100ms)) << "no reconnecting reader left behind";
    // Runs whatever the reader had queued for the destroyed model; it must be dropped without
    // touching it.
    QCoreApplication::processEvents();
}

TEST_F(MacCaptionModelTest, theApplicationStopsTheReaderAtQuit)
{
    const std::unique_ptr<FakeCaptionAgent> agent = readingFrom(folder.path());
    ASSERT_TRUE(agent);
    // quit does nothing before exec is running, so it is queued for the loop's first turn.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_EQ(model.reader(), nullptr);
    EXPECT_EQ(model.source(), std::nullopt);
    EXPECT_TRUE(agent->waitForClose());
}

TEST_F(MacCaptionModelTest, followsASourceLookedUpOffTheMainThread)
{
    QThread* lookedUpOn = nullptr;
    // The lookup runs on another thread, so it carries its own copy of the path. It writes
    // lookedUpOn by reference, which works because runTask returns only once the lookup is done.
    const MacCaptionSource source(
        [&lookedUpOn, path = root.path()] {
            lookedUpOn = QThread::currentThread();
            return std::optional(path);
        },
        folder.path());
    runTask(MacCaptionModel::followSource(&model, source, CancelToken()));
    EXPECT_NE(lookedUpOn, nullptr);
    EXPECT_NE(lookedUpOn, QThread::currentThread());
    EXPECT_EQ(model.source(), root.path() + u'|' + folder.path());

    model.stop();
    const CancelToken cancelled;
    cancelled.cancel();
    runTask(MacCaptionModel::followSource(&model, source, cancelled));
    EXPECT_EQ(model.source(), std::nullopt) << "a cancelled lookup is dropped";

    // Functions can't be compared by what they do, so equality goes by the lookup's identity: a
    // copy is equal, and another lookup is not, even with the same folder.
    EXPECT_EQ(MacCaptionSource::standard(), MacCaptionSource::standard());
    EXPECT_EQ(source, MacCaptionSource(source));
    EXPECT_FALSE(source == MacCaptionSource([] { return std::optional<QString>(); }, folder.path()))
        << "another lookup";
}

// The backlog may drop a delivery only if the model would end up the same without it. It doesn't
// know what the model shows, so wherever that could matter the delivery has to stay.
TEST(CaptionBacklog, keepsOnlyWhatTheModelCouldStillShow)
{
    using Deliveries = QList<std::optional<MacCaption>>;
    struct Case {
        const char* name;
        Deliveries added;
        Deliveries kept;
    };
    // Pieces of one utterance stay whichever way their numbers move, here from 3 back to 1. The
    // clear between them stays too, since whether it acts at once or waits for a grace depends on
    // the model.
    const Deliveries following{piece(1, u"so"_s), Clear, piece(2, u"then"_s), piece(3, u"done."_s), piece(1, u"again"_s)};
    // When a new utterance or process starts over, the newest piece before it stays. Suppose the
    // model shows piece 1 of process 41 and the backlog dropped "then" of process 40: "now", piece
    // 2 of process 41, would be added to the shown line instead of starting over. An empty piece 2
    // likewise stays beside its revision, since replacing it by "then" would let "so" survive.
    const Case cases[] = {
        {"aRevisionTakesThePiecesPlace", {piece(1, u"so"_s), piece(1, u"so the"_s)}, {piece(1, u"so the"_s)}},
        {"evenToNothing", {piece(1, u"so"_s), piece(1, QString())}, {piece(1, QString())}},
        {"anEmptyPieceStartsOverWhereItsRevisionWouldNot",
         {piece(1, u"so"_s), piece(2, QString()), piece(2, u"then"_s)},
         {piece(2, QString()), piece(2, u"then"_s)}},
        {"piecesThatFollowOnStay", following, following},
        {"anotherUtteranceStartsOver",
         {Clear, piece(1, u"so"_s), Clear, piece(2, u"then"_s), Clear, piece(1, u"anew"_s, 6)},
         {Clear, piece(2, u"then"_s), piece(1, u"anew"_s, 6)}},
        {"anotherProcessStartsOver",
         {piece(1, u"so"_s), piece(2, u"then"_s), piece(2, u"now"_s, 5, 41)},
         {piece(2, u"then"_s), piece(2, u"now"_s, 5, 41)}},
        {"anEmptyTextStartsOver",
         {piece(1, u"so"_s), piece(2, u"then"_s), piece(3, QString())},
         {piece(2, u"then"_s), piece(3, QString())}},
        {"aClearAfterAClearAddsNothing", {piece(1, u"so"_s), Clear, Clear}, {piece(1, u"so"_s), Clear}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptionBacklog backlog;
        for (const std::optional<MacCaption>& delivery : c.added)
            backlog.add(delivery);
        EXPECT_EQ(backlog.size(), c.kept.size());
        EXPECT_EQ(backlog.take(), c.kept);
        EXPECT_TRUE(backlog.isEmpty());
    }
}

// Whatever arrives, applying what the backlog keeps leaves the model as applying every delivery
// would: the same lines, the same opening hold and the same grace waiting, then cleared alike.
TEST(CaptionBacklog, leavesTheModelAsEveryDeliveryWould)
{
    // A fixed seed repeats the same deliveries on every run, so a round named in a failure can be
    // run again.
    QRandomGenerator random(72);
    const QString texts[] = {u"and so"_s, u"it is done."_s, QString(), u"\u200B"_s};
    quint64 utterance = 5;
    quint32 number = 1;
    const auto next = [&]() -> std::optional<MacCaption> {
        // Of 100 rolls, 12 clear, 8 draw the utterance anew (5 or 6, possibly the same), 50 move
        // on to the next number, and the remaining 30 revise the current piece with another text.
        const quint32 roll = random.bounded(100);
        if (roll < 12)
            return std::nullopt;
        if (roll < 20)
            utterance = 5 + random.bounded(2);
        else if (roll < 70)
            ++number;
        // Empty and cleaned-away texts now and then.
        const QString& text = texts[random.bounded(roll % 5 == 0 ? 4 : 2)];
        // Rolls 23, 46, 69 and 92 come from the other process; roll 0 has already returned as a
        // clear.
        return MacCaption{roll % 23 == 0 ? 41u : 40u, utterance, number, text};
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // One clock for each model, so that their waiting graces can be counted and compared
        // separately.
        ManualClock everyClock;
        ManualClock keptClock;
        MacCaptionModel every(MacCaptionModel::Services{&everyClock, {}});
        MacCaptionModel kept(MacCaptionModel::Services{&keptClock, {}});
        // Up to three deliveries go to both models first, so the backlog often meets a model that
        // already shows something it knows nothing of.
        for (int shown = int(random.bounded(4)); shown > 0; --shown) {
            const std::optional<MacCaption> delivery = next();
            every.apply(delivery);
            kept.apply(delivery);
        }
        const bool opening = random.bounded(2) == 1;
        every.setOpeningActive(opening);
        kept.setOpeningActive(opening);
        CaptionBacklog backlog;
        for (int count = 1 + int(random.bounded(40)); count > 0; --count) {
            std::optional<MacCaption> delivery = next();
            every.apply(delivery);
            // The backlog gets the cleaned text and the other model the raw one. A lone zero-width
            // space is nothing once cleaned and starts the lines over, so it has to be empty
            // before the backlog judges it.
            if (delivery)
                delivery->text = sanitizedDisplayText(delivery->text);
            backlog.add(delivery);
        }
        for (const std::optional<MacCaption>& delivery : backlog.take())
            kept.apply(delivery);
        const auto same = [&] {
            EXPECT_EQ(kept.current(), every.current());
            EXPECT_EQ(kept.previous(), every.previous());
            EXPECT_EQ(kept.formattedEntries(), every.formattedEntries());
            EXPECT_EQ(kept.openingActive(), every.openingActive());
            EXPECT_EQ(keptClock.sleeping(), everyClock.sleeping());
        };
        // Advancing by zero lets a grace that a clear has just started reach its sleep without
        // time passing, so the sleepers are compared while they wait. The second, by a second,
        // carries both models past the grace.
        runTask(everyClock.advance(0s));
        runTask(keptClock.advance(0s));
        same();
        runTask(everyClock.advance(1s));
        runTask(keptClock.advance(1s));
        same();
    }
}

// An agent that writes as fast as it can, long texts among short ones: what waits for the main
// thread stays bounded, and the main thread's loop answers in between, after at most one bounded
// batch; the last piece shows once the agent is done.
TEST_F(MacCaptionModelTest, aFloodWaitsInABoundedBacklogAndTheMainLoopAnswersInBetween)
{
    const std::unique_ptr<FakeCaptionAgent> agent = readingFrom(folder.path());
    ASSERT_TRUE(agent);
    // 23 bytes repeated 177 times make 4071, just under the longest text a reader accepts, which
    // is 4072.
    const QByteArray longWords = QByteArray("and then the next step ").repeated(177);
    QByteArray flood;
    constexpr quint32 Frames = 6000;
    for (quint32 n = 1; n <= Frames; ++n) {
        // Starts at 1 because a frame with utterance 0 would count as a clear.
        const quint64 utterance = 1 + n / 500;
        const quint32 number = n / 3;  // three revisions of each piece
        if (n % 1000 == 0)
            flood += CaptionFrames::caption(0, 0, 0, {});
        flood += CaptionFrames::caption(40, utterance, number, n % 7 == 0 ? longWords : "piece " + QByteArray::number(n));
    }
    // The final frame, n = 6000, belongs to utterance 13 and piece 2000. 6000 is not a multiple of
    // 7, so it has the short text "piece 6000", which no other frame has.
    const MacCaption last{40, 1 + Frames / 500, Frames / 3, u"piece %1"_s.arg(Frames)};
    // Sending blocks once the socket's buffers are full, and the main thread must be free to run
    // the loop that drains them.
    std::thread writer([&agent, &flood] { agent->send(flood); });

    int appliedSinceAsked = 0;
    int mostBeforeAnAnswer = 0;
    qsizetype mostWaiting = 0;
    bool asked = false;
    // Declared after the counters its lambdas refer to, so it is destroyed before them, and its
    // connection and any queued call go with it.
    QObject answerer;
    QObject::connect(&model, &MacCaptionModel::currentChanged, &answerer, [&] { ++appliedSinceAsked; });
    const bool shown = waitUntil(
        [&] {
            mostWaiting = std::max(mostWaiting, model.waitingDeliveries());
            if (!asked) {
                asked = true;
                appliedSinceAsked = 0;
                // Must be queued: a direct call on this thread would answer at once and measure
                // nothing. The pieces applied between asking and answering show how long one batch
                // can hold up the loop.
                QMetaObject::invokeMethod(
                    &answerer,
                    [&] {
                        mostBeforeAnAnswer = std::max(mostBeforeAnAnswer, appliedSinceAsked);
                        asked = false;
                    },
                    Qt::QueuedConnection);
            }
            return model.current() == last;
        },
        60s);
    model.stop();  // a writer still blocked finds the connection gone
    // Joined before the checks, since destroying a thread that is still joinable would end the
    // process.
    writer.join();
    EXPECT_TRUE(shown);
    EXPECT_LE(mostWaiting, MacCaptionModel::MaxWaitingDeliveries);
    EXPECT_GT(mostBeforeAnAnswer, 0) << "the flood did reach the model while it was asked";
    EXPECT_LE(mostBeforeAnAnswer, MacCaptionModel::MaxWaitingDeliveries);
}

}  // namespace
