// Talk as a user does it, with the built application as its own process on the headless desktop:
// paired through the desktop bootstrap file with a local hub that speaks the talk calls, the talk
// shortcut held down on the real X server while speech plays into the private sound server's
// microphone. The application's talk phases are read from its debug log; the panel is saved as a
// picture at each of them (under the build folder, e2e-talk/).
#include "AppProcess.h"

#include "platform/UserDefaults.h"
#include "support/DemoHubState.h"
#include "support/DesktopBootstrapFile.h"
#include "support/FakeSessionLockBus.h"
#include "support/PrivateSessionBus.h"
#include "support/PrivateSoundServer.h"
#include "support/TalkPeer.h"
#include "support/TaskRunner.h"
#include "support/TestHub.h"
#include "support/WaitUntil.h"
#include "support/XTestKeyboard.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto LaunchWait = 60s;
constexpr auto PhaseWait = 30s;
constexpr std::uint32_t AltR = 0xffea;
constexpr std::uint32_t AltL = 0xffe9;
constexpr std::uint32_t ControlL = 0xffe3;
constexpr std::uint32_t Space = 0x20;
constexpr std::uint32_t Escape = 0xff1b;
// Past the X server's key-repeat delay (660 ms unless changed): the held key repeats.
constexpr auto HeldPastRepeat = 1500ms;
// Between letting go of one key and the next: the held key repeats with the modifiers left.
constexpr auto BetweenKeys = 150ms;
const QString Sentence = u"Please run the tests and tell me what failed."_s;

// The 16-bit mono samples of a WAV file's data chunk; empty when it is none.
QList<qint16> samplesOf(const QByteArray& wav)
{
    const qsizetype data = wav.indexOf("data", 12);
    if (!wav.startsWith("RIFF") || data < 0 || data + 8 > wav.size())
        return {};
    QList<qint16> samples;
    for (qsizetype at = data + 8; at + 2 <= wav.size(); at += 2)
        samples.append(qFromLittleEndian<qint16>(wav.constData() + at));
    return samples;
}

double rmsOf(const QList<qint16>& samples)
{
    double sum = 0;
    for (const qint16 sample : samples)
        sum += double(sample) * sample;
    return samples.isEmpty() ? 0 : std::sqrt(sum / samples.size()) / 32768.0;
}

int sampleRateOf(const QByteArray& wav)
{
    return wav.size() >= 28 ? int(qFromLittleEndian<quint32>(wav.constData() + 24)) : 0;
}

// The application's environment, with the login manager on the test's own system bus and the
// talk log switched on.
QProcessEnvironment talkEnvironment(const QString& home, const QString& systemBus)
{
    QProcessEnvironment environment = applicationEnvironment(home);
    environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, systemBus);
    environment.insert(u"QT_LOGGING_RULES"_s, u"com.cvqk93.corvane.mac.talk.debug=true"_s);
    return environment;
}

class TalkEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb"_L1)
            GTEST_SKIP() << "needs a real X server: run through scripts/headless with CORVANE_TEST_QPA=xcb";
        sound = std::make_unique<PrivateSoundServer>();
        ASSERT_TRUE(sound->isRunning());
        systemBus = std::make_unique<PrivateSessionBus>();
        ASSERT_TRUE(systemBus->isRunning());
        login = std::make_unique<FakeSessionLockBus>(systemBus->address());
        ASSERT_TRUE(login->isServing()) << "the login manager stand-in could not take its names";
        keyboard = std::make_unique<XTestKeyboard>();
        ASSERT_TRUE(keyboard->usable());
        ASSERT_TRUE(home.isValid());
        QJsonObject state = demoHubState();
        state.insert(u"delivery_receipts"_s, true);
        state.insert(u"auto_send_voice"_s, true);
        const auto authorised = serveHubToToken(hub, token, state, demoSessionCards());
        peer = std::make_unique<TalkPeer>(hub, demoSessionCards(), authorised);
        shots = QDir(QString::fromUtf8(CORVANE_E2E_SHOTS_DIR));
        ASSERT_TRUE(shots.mkpath(u"."_s));
        launch();
    }

    void TearDown() override
    {
        if (keyboard && keyboard->usable()) {
            for (const std::uint32_t key : {AltR, ControlL, AltL, Space})
                keyboard->release(keyboard->keycode(key));
        }
        endApplication(app);
        if (launched) {
            EXPECT_NO_THROW(clearStoredPairing());
        }
    }

    // The talk shortcut the application finds stored when it starts; the default key when none.
    virtual std::optional<QString> storedShortcutKey() const { return std::nullopt; }

    void launch()
    {
        ASSERT_NO_THROW(clearStoredPairing());
        launched = true;
        if (const std::optional<QString> key = storedShortcutKey()) {
            UserDefaults settings(home.filePath(u".config/Corvane/CorvaneMac.ini"_s));
            settings.setString(u"cv.mac.talkShortcutKey"_s, *key);
        }
        ASSERT_TRUE(DesktopBootstrapFile::write(home.path() + u"/.corvane"_s, hub.baseUrl(), token));
        app.setProcessEnvironment(talkEnvironment(home.path(), systemBus->address()));
        app.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&app, &QProcess::readyRead, [this] { log += QString::fromUtf8(app.readAll()); });
        app.start(QString::fromUtf8(CORVANE_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted()) << app.errorString().toStdString();
        // Paired, following the hub, and knowing whom talk may address.
        ASSERT_TRUE(logged(u"recipients 2"_s, LaunchWait)) << requestLines();
        ASSERT_TRUE(waitUntil([&] { return hub.openStreamCount() == 1; })) << log.toStdString();
    }

    // What the hub was asked, a line each.
    std::string requestLines() const
    {
        std::string lines;
        for (const HubRequest& request : hub.requests())
            lines += request.method.toStdString() + ' ' + request.target.toStdString() + '\n';
        return lines;
    }

    qsizetype count(QByteArrayView method, QStringView path) const { return hub.requests(method, path).size(); }
    // The capture and delivery calls the hub got.
    qsizetype sent() const { return count("POST", u"/v1/utterance") + count("POST", u"/v1/route") + count("POST", u"/v1/tell"); }

    // Keys by keysym, pressed in this order and each held down.
    void holdKeys(const std::vector<std::uint32_t>& keysyms)
    {
        for (const std::uint32_t keysym : keysyms)
            keyboard->press(keyboard->keycode(keysym));
    }
    // Keys by keysym let go in this order, a moment apart.
    void letGo(const std::vector<std::uint32_t>& keysyms)
    {
        for (const std::uint32_t keysym : keysyms) {
            keyboard->release(keyboard->keycode(keysym));
            spinUntil([] { return false; }, BetweenKeys);
        }
    }

    // Waits until the application logs this talk line, after those seen before.
    bool logged(const QString& line, std::chrono::milliseconds limit = PhaseWait)
    {
        const QString marked = u"talk "_s + line;
        const bool seen = waitUntil(
            [&] {
                const qsizetype at = log.indexOf(marked, logRead);
                if (at < 0)
                    return false;
                logRead = at + marked.size();
                return true;
            },
            limit);
        if (!seen)
            ADD_FAILURE() << "no \"" << marked.toStdString() << "\" in the log:\n" << log.toStdString();
        return seen;
    }

    // Saves the panel as `name`.png once it had a moment to paint; a test failure when it is not on
    // screen.
    void photograph(const QString& name)
    {
        const QString problem = photographPanel(app.processId(), shots, name);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    }

    // Made only on a real X server.
    std::unique_ptr<PrivateSoundServer> sound;
    std::unique_ptr<PrivateSessionBus> systemBus;
    std::unique_ptr<FakeSessionLockBus> login;
    std::unique_ptr<XTestKeyboard> keyboard;
    TestHub hub;
    std::unique_ptr<TalkPeer> peer;
    QTemporaryDir home;
    QDir shots;
    const QString token = DesktopBootstrapFile::randomToken();
    QProcess app;
    QString log;
    qsizetype logRead = 0;
    bool launched = false;
};

TEST_F(TalkEndToEnd, onX11HoldingTheShortcutWhileSpeakingDeliversOneUtteranceAndShowsItDelivered)
{
    const QString file = home.filePath(u"speech.wav"_s);
    QProcess speak;
    speak.start(u"espeak-ng"_s, {u"-w"_s, file, Sentence});
    ASSERT_TRUE(speak.waitForFinished() && speak.exitCode() == 0) << "espeak-ng could not speak";
    QFile spoken(file);
    ASSERT_TRUE(spoken.open(QIODevice::ReadOnly));
    const QByteArray spokenWav = spoken.readAll();
    const double spokenSeconds = double(samplesOf(spokenWav).size()) / sampleRateOf(spokenWav);
    ASSERT_GT(spokenSeconds, 1.5);

    // Right Option goes down alone, as a user's finger puts it down (xdotool would add Alt_L).
    const std::uint8_t talkKey = keyboard->keycode(AltR);
    ASSERT_NE(talkKey, 0);
    keyboard->press(talkKey);
    ASSERT_TRUE(logged(u"phase recording"_s)) << "the shortcut's press opens the microphone";
    QTimer::singleShot(1s, [this] { photograph(u"1-recording"_s); });  // while it hears the speech
    ASSERT_TRUE(sound->play(file));
    keyboard->release(talkKey);

    ASSERT_TRUE(logged(u"phase thinking"_s));
    photograph(u"2-thinking"_s);
    ASSERT_TRUE(waitUntil([&] { return count("POST", u"/v1/utterance") == 1; }, PhaseWait)) << log.toStdString();
    ASSERT_TRUE(logged(u"phase choose"_s)) << "the routed draft is shown for review";
    photograph(u"3-review"_s);
    ASSERT_TRUE(logged(u"phase sending"_s, 15s)) << "the countdown sends it";
    ASSERT_TRUE(logged(u"notice \"Delivered to Fix the build.\""_s));
    ASSERT_TRUE(logged(u"phase notice"_s));
    photograph(u"4-delivered"_s);

    // Exactly one utterance reached the hub, and its WAV holds the speech: about as long as what
    // was played (the hold began before it and ended after it) and clearly louder than silence.
    const QList<HubRequest> uploads = hub.requests("POST", u"/v1/utterance");
    ASSERT_EQ(uploads.size(), 1);
    const QByteArray& clip = uploads.constFirst().body;
    EXPECT_EQ(uploads.constFirst().header("content-type"), std::optional<QByteArray>("audio/wav"));
    EXPECT_EQ(sampleRateOf(clip), 16000);
    const QList<qint16> heard = samplesOf(clip);
    const double heardSeconds = double(heard.size()) / 16000;
    EXPECT_GE(heardSeconds, spokenSeconds - 0.3) << "heard " << heardSeconds << " s of " << spokenSeconds << " s";
    EXPECT_LE(heardSeconds, spokenSeconds + 4.0) << "heard " << heardSeconds << " s of " << spokenSeconds << " s";
    EXPECT_GT(rmsOf(heard), 0.02) << "the recording is silent";

    // The draft went to the routed session with the receipt that names its key.
    const QList<HubRequest> tells = hub.requests("POST", u"/v1/tell");
    ASSERT_EQ(tells.size(), 1);
    EXPECT_EQ(peer->receipts().size(), 2) << "one receipt for the utterance, one for the tell";
}

TEST_F(TalkEndToEnd, onX11EscapeWhileTheShortcutIsHeldCancelsAndTheHubHearsNothing)
{
    const std::uint8_t talkKey = keyboard->keycode(AltR);
    ASSERT_NE(talkKey, 0);
    // At once, and a second into the hold, long past the moment a release would end the capture.
    for (const auto into : {0ms, 1000ms}) {
        SCOPED_TRACE(into.count());
        keyboard->press(talkKey);
        ASSERT_TRUE(logged(u"phase recording"_s));
        spinUntil([] { return false; }, into);
        photograph(u"escape-1-recording"_s);
        keyboard->tap(keyboard->keycode(Escape));
        ASSERT_TRUE(logged(u"phase idle"_s)) << "Escape cancels the capture";
        keyboard->release(talkKey);
        photograph(u"escape-2-cancelled"_s);
        // Whatever the release or a late task might still send, nothing reaches the hub.
        EXPECT_FALSE(spinUntil([&] { return sent() > 0; }, 2s)) << requestLines();
        EXPECT_TRUE(peer->receipts().isEmpty());
    }
}

// The talk shortcut stored as Control-Option-Space.
class TalkEndToEndOnTheChord : public TalkEndToEnd {
protected:
    std::optional<QString> storedShortcutKey() const override { return u"controlOptionSpace"_s; }
};

TEST_F(TalkEndToEndOnTheChord, onX11EitherModifierFirstStartsTheHoldWhicheverKeyIsLetGoFirstEndsItAndEscapeCancelsIt)
{
    struct Order {
        const char* name;
        std::vector<std::uint32_t> hold;
        std::vector<std::uint32_t> letGo;
    };
    const Order orders[] = {
        {"controlFirstModifiersLetGoFirst", {ControlL, AltL, Space}, {ControlL, AltL, Space}},
        {"optionFirstSpaceLetGoFirst", {AltL, ControlL, Space}, {Space, AltL, ControlL}},
    };
    qsizetype delivered = 0;
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        holdKeys(order.hold);
        ASSERT_TRUE(logged(u"phase recording"_s));
        spinUntil([] { return false; }, HeldPastRepeat);
        letGo(order.letGo);
        ASSERT_TRUE(logged(u"phase thinking"_s)) << "letting go ends the hold";
        ASSERT_TRUE(logged(u"phase notice"_s)) << "the countdown sends it";
        EXPECT_EQ(count("POST", u"/v1/tell"), ++delivered);
        // Past the post-send guard before the next hold.
        spinUntil([] { return false; }, 1500ms);
    }

    holdKeys({ControlL, AltL, Space});
    ASSERT_TRUE(logged(u"phase recording"_s));
    spinUntil([] { return false; }, 1000ms);
    keyboard->tap(keyboard->keycode(Escape));
    ASSERT_TRUE(logged(u"phase idle"_s)) << "Escape cancels the capture the chord holds";
    letGo({ControlL, AltL, Space});
    EXPECT_FALSE(spinUntil([&] { return count("POST", u"/v1/utterance") > delivered; }, 2s)) << requestLines();
    EXPECT_EQ(count("POST", u"/v1/tell"), delivered);
}

}  // namespace
