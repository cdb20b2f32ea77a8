// The demo hub of scripts/dev-hub as its own process, in a home of the test's own: it offers its
// pairing through the desktop bootstrap file while it serves, again once an application took the
// file, and after a restart with the same port and token; so an application that kept its
// pairing rejoins, and one whose keyring forgot it (a throw-away desktop's) pairs again.
#include "hub/Pairing.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class DevHub : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    void TearDown() override
    {
        if (hub.state() != QProcess::NotRunning) {
            hub.kill();
            hub.waitForFinished();
        }
    }

    void launch(const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home.path());
        environment.insert(u"XDG_STATE_HOME"_s, home.filePath(u"state"_s));
        hub.setProcessEnvironment(environment);
        hub.setProcessChannelMode(QProcess::MergedChannels);
        said.clear();
        hub.start(QString::fromUtf8(CORVANE_DEV_HUB), arguments);
        ASSERT_TRUE(hub.waitForStarted()) << hub.errorString().toStdString();
    }

    // Starts the hub and waits until it serves and offers its pairing.
    void start(const QStringList& arguments = {})
    {
        launch(arguments);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitUntil([&] { return said.contains(u"Ctrl-C stops the hub"_s) || !running(); }))
            << said.toStdString();
        ASSERT_TRUE(running()) << said.toStdString();
    }

    // Ends it as Ctrl-C does; true when it ended on its own with status 0.
    bool stop()
    {
        hub.terminate();
        return waitUntil([&] { return !running(); }) && hub.exitStatus() == QProcess::NormalExit
            && hub.exitCode() == 0;
    }

    bool running()
    {
        said += QString::fromUtf8(hub.readAll());
        return hub.state() == QProcess::Running;
    }

    QString bootstrap() const { return home.filePath(u".corvane/desktop-bootstrap.json"_s); }

    // The url and token the file offers; empty when there is none.
    QJsonObject offered() const
    {
        QFile file(bootstrap());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    QTemporaryDir home;
    QProcess hub;
    QString said;
};

TEST_F(DevHub, offersItsPairingWhileItServesAgainOnceTakenAndWithdrawsItAtTheEnd)
{
    start();
    if (HasFatalFailure())
        return;
    const QJsonObject pairing = offered();
    ASSERT_TRUE(pairing.value(u"url"_s).toString().startsWith(u"http://127.0.0.1:"_s)) << said.toStdString();
    ASSERT_FALSE(pairing.value(u"token"_s).toString().isEmpty());
    EXPECT_EQ(QFile::permissions(bootstrap()), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // An application imports the file and takes it away: the next one finds it again.
    ASSERT_TRUE(QFile::remove(bootstrap()));
    EXPECT_TRUE(waitUntil([&] { return offered() == pairing; })) << said.toStdString();

    EXPECT_TRUE(stop()) << said.toStdString();
    EXPECT_FALSE(QFile::exists(bootstrap())) << "a file left behind would pair with a hub that is gone";

    // Restarted, it keeps its address and token and offers them again; --fresh makes new ones.
    start();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(offered(), pairing);
    EXPECT_TRUE(said.contains(u"a CorvaneMac paired with it rejoins"_s)) << said.toStdString();
    ASSERT_TRUE(stop());
    start({u"--fresh"_s});
    if (HasFatalFailure())
        return;
    EXPECT_NE(offered().value(u"token"_s), pairing.value(u"token"_s));
    EXPECT_FALSE(offered().value(u"token"_s).toString().isEmpty());
}

// scripts/dev-hub ... -- scripts/run: the application finds the offer at its start, and the hub
// does not outlive it.
TEST_F(DevHub, runsACommandAfterOfferingItsPairingAndStopsWhenTheCommandEnds)
{
    const QString sawTheOffer = u"test -s \"$HOME/.corvane/desktop-bootstrap.json\" && exit 7; exit 1"_s;
    launch({u"--fresh"_s, u"--"_s, u"sh"_s, u"-c"_s, sawTheOffer});
    if (HasFatalFailure())
        return;
    // The hub starts, offers, runs the command and stops: generous on a busy machine.
    ASSERT_TRUE(waitUntil([&] { return !running(); }, std::chrono::minutes(1))) << said.toStdString();
    EXPECT_EQ(hub.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(hub.exitCode(), 7) << "the command's status, which found the file; " << said.toStdString();
    EXPECT_FALSE(QFile::exists(bootstrap())) << "withdrawn as the hub stopped";
}

TEST_F(DevHub, leavesABootstrapFileOfAnotherProgramAlone)
{
    start();
    if (HasFatalFailure())
        return;
    const QByteArray theirs = R"({"url":"https://hub.example:8443","token":"theirs"})";
    QFile file(bootstrap());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(theirs);
    file.close();

    EXPECT_TRUE(stop()) << said.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), theirs);
}

// --no-offer: no bootstrap file; the printed link pairs as the pairing page pastes it.
TEST_F(DevHub, printsItsPairingLinkAndWithNoOfferWritesNoFile)
{
    start({u"--fresh"_s, u"--no-offer"_s});
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(QFile::exists(bootstrap()));
    const QRegularExpressionMatch printed =
        QRegularExpression(u"its pairing link \\(paste it on the pairing page\\): (\\S+)"_s).match(said);
    ASSERT_TRUE(printed.hasMatch()) << said.toStdString();
    const Pairing pairing = Pairing::parseLink(printed.captured(1));
    EXPECT_TRUE(pairing.baseURL().toString().startsWith(u"http://127.0.0.1:"_s));
    EXPECT_FALSE(pairing.token().isEmpty());
    EXPECT_TRUE(stop()) << said.toStdString();
}

}  // namespace
