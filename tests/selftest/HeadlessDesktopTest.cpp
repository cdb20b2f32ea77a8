// The private desktop of scripts/headless gives what trying the application on it needs: a system
// tray, a login session that counts as unlocked, and a default microphone that hears what is
// played into the default speaker. Runs on that desktop only.
#include "platform/LogindScreenLockProbe.h"
#include "platform/QtAudioCapture.h"
#include "support/TaskRunner.h"
#include "support/WaitUntil.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int Rate = 16000;
// A whole desktop starts and ends: its servers take their time on a busy machine.
constexpr std::chrono::milliseconds DesktopWait = 120s;

bool onHeadlessDesktop()
{
    return qEnvironmentVariableIsSet("CORVANE_DESKTOP_HOME");
}

// Half a second of a 440 Hz tone at half of full scale, as 16-bit mono samples.
QByteArray tone()
{
    QByteArray bytes(Rate, Qt::Uninitialized);
    for (int i = 0; i < Rate / 2; ++i) {
        const auto sample = qint16(16384 * std::sin(2 * std::numbers::pi * 440 * i / Rate));
        qToLittleEndian(sample, bytes.data() + 2 * i);
    }
    return bytes;
}

// A process that is gone, or has ended and waits only to be reaped.
bool ended(const QString& pid)
{
    QFile stat(u"/proc/"_s + pid + u"/stat"_s);
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

qint16 peakOf(QByteArrayView frames)
{
    qint16 peak = 0;
    for (qsizetype at = 0; at + 1 < frames.size(); at += 2)
        peak = std::max(peak, qint16(std::abs(qFromLittleEndian<qint16>(frames.data() + at))));
    return peak;
}

TEST(HeadlessDesktop, onX11OffersASystemTray)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "not on X11";
    if (!onHeadlessDesktop())
        GTEST_SKIP() << "not on the desktop of scripts/headless";
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
}

// A desktop of its own, inside whichever desktop runs the suite.
TEST(HeadlessDesktop, runsItsCommandInItsOwnHomeAndEndsWhatTheCommandLeftRunning)
{
    QProcess desktop;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"BUILD_DIR"_s, QString::fromUtf8(CORVANE_BUILD_DIR));
    desktop.setProcessEnvironment(environment);
    const QString command = uR"(printf '%s\n' "$HOME" "$CORVANE_DESKTOP_HOME" "${XDG_CONFIG_HOME-none}"; sleep 600 & echo $!)"_s;
    desktop.start(QString::fromUtf8(CORVANE_HEADLESS), {u"bash"_s, u"-c"_s, command});
    ASSERT_TRUE(desktop.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return desktop.state() == QProcess::NotRunning; }, DesktopWait));
    const QStringList said = QString::fromUtf8(desktop.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(said.size(), 4) << said.join(u'|').toStdString() << desktop.readAllStandardError().toStdString();
    EXPECT_EQ(desktop.exitCode(), 0);
    EXPECT_EQ(said[0].toStdString(), said[1].toStdString()) << "HOME is the desktop's home";
    EXPECT_NE(said[0].toStdString(), QDir::homePath().toStdString());
    EXPECT_EQ(said[2].toStdString(), "none") << "the XDG folders follow HOME";
    EXPECT_TRUE(waitUntil([&] { return ended(said[3]); }, DesktopWait)) << "the program left running in the background";
}

TEST(HeadlessDesktop, theLoginSessionCountsAsUnlocked)
{
    if (!onHeadlessDesktop())
        GTEST_SKIP() << "not on the desktop of scripts/headless";
    LogindScreenLockProbe probe(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    bool probed = false;
    QObject::connect(&probe, &ScreenLockProbe::probed, [&] { probed = true; });
    probe.probe();
    ASSERT_TRUE(waitUntil([&] { return probed; }));
    EXPECT_EQ(probe.sessionLocked(), std::optional(false));
}

// Through the application's own capture, which sees only what Qt lists as an input.
TEST(HeadlessDesktop, theMicrophoneHearsWhatIsPlayedIntoTheSpeaker)
{
    const QString server = qEnvironmentVariable("CORVANE_DESKTOP_SOUND_SERVER");
    if (!onHeadlessDesktop() || server.isEmpty())
        GTEST_SKIP() << "not on the desktop of scripts/headless";
    qputenv("PULSE_SERVER", server.toUtf8());
    QtAudioCapture capture;
    constexpr AudioStreamFormat Wanted{Rate, 1, AudioStreamFormat::SampleType::int16};
    ASSERT_EQ(capture.inputFormat(Wanted), Wanted) << "no microphone";
    std::atomic<int> blocks = 0;
    std::atomic<qint16> peak = 0;
    AudioCapture::Handlers handlers;
    handlers.onBuffer = [&](QByteArrayView frames) {
        peak = std::max(peak.load(), peakOf(frames));
        ++blocks;
    };
    runTask(capture.start(Wanted, handlers, CancelToken()));
    ASSERT_TRUE(waitUntil([&] { return blocks >= 2; }));
    EXPECT_LT(peak, 1000) << "silence before anything plays";

    QProcess player;
    player.start(u"pacat"_s, {u"--playback"_s, u"--server="_s + server, u"--raw"_s, u"--format=s16le"_s,
                              u"--rate=%1"_s.arg(Rate), u"--channels=1"_s});
    ASSERT_TRUE(player.waitForStarted());
    player.write(tone());
    player.closeWriteChannel();
    EXPECT_TRUE(waitUntil([&] { return peak > 8000; })) << "peak " << peak;
    capture.stop();
    player.waitForFinished();
}

}  // namespace
