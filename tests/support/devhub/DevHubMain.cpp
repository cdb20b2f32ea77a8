// Serves the local test hub on loopback with a small demo state and offers its address to the
// application through the desktop bootstrap file while it serves, so that a local run pairs with
// it. Serves until interrupted, or, given a command after "--", while that command runs: it starts
// once the pairing is offered. Every request must carry the token of the bootstrap file. Port and
// token are kept for the next run, so a paired application rejoins; --fresh makes a new pairing;
// --no-offer serves without the bootstrap file, to pair by its printed link instead.

#include "support/DemoHubState.h"
#include "support/DesktopBootstrapFile.h"
#include "support/TalkPeer.h"
#include "support/TestHub.h"
#include "support/ThreadsPeer.h"
#include "support/devhub/DevHubCommand.h"
#include "support/devhub/DevHubDemo.h"
#include "support/devhub/DevHubKeys.h"
#include "support/devhub/DevHubOffer.h"
#include "support/devhub/DevHubPairing.h"
#include "support/devhub/DevHubPhonePairing.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <memory>
#include <stdexcept>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QTextStream out(stdout);
QTextStream err(stderr);

int signalPipe[2] = {-1, -1};

// Only a write is safe inside a signal handler; the event loop reads the pipe and quits.
void stopOnSignal(int)
{
    const char stop = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &stop, 1);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const auto [arguments, commandLine] = DevHubCommand::split(application.arguments());
    const QString stateFile = DevHubPairing::defaultFile();
    const bool fresh = arguments.contains(u"--fresh"_s);
    std::optional<DevHubPairing> pairing = fresh ? std::nullopt : DevHubPairing::load(stateFile);
    const bool kept = pairing.has_value();
    if (!pairing)
        pairing = DevHubPairing{0, DesktopBootstrapFile::randomToken()};
    std::unique_ptr<TestHub> listening;
    try {
        listening = std::make_unique<TestHub>(pairing->port);
    } catch (const std::runtime_error& error) {
        err << "dev-hub: " << error.what() << Qt::endl
            << "dev-hub: port " << pairing->port << " of the kept pairing is taken; scripts/dev-hub --fresh pairs anew"
            << Qt::endl;
        return 1;
    }
    TestHub& hub = *listening;
    pairing->port = hub.port();
    const QString token = pairing->token;
    const QByteArray authorization = "Bearer " + token.toLatin1();
    const auto authorised = [authorization](const HubRequest& request) {
        return request.header("authorization") == authorization;
    };
    // Routes match newest first: the token's routes, then a refusal for every other caller.
    for (const QString& path : {u"/v1/state"_s, u"/v1/sessions"_s, u"/v1/events"_s})
        hub.on("GET", path).reply(HubReply::error(401, u"unauthorized"_s, u"wrong or missing token"_s));
    // A hub that keeps delivery receipts says so.
    QJsonObject state = demoHubState();
    state.insert(u"delivery_receipts"_s, true);
    hub.on("GET", u"/v1/state"_s).when(authorised).reply(HubReply::json(state));
    hub.on("GET", u"/v1/sessions"_s).when(authorised).reply(HubReply::json(QJsonObject{{u"sessions"_s, ThreadsPeer::sessionCards()}}));
    hub.on("GET", u"/v1/events"_s).when(authorised).reply(HubReply::eventStream());
    TalkPeer talk(hub, ThreadsPeer::sessionCards(), authorised);
    const ThreadsPeer threads(hub, talk, authorised);
    // The outputs, voices and speech come after the threads: their state and this computer's
    // catalog answer in place of the threads' ones.
    QString refused;
    const DevHubDemo::Options demoOptions = DevHubDemo::Options::fromArguments(arguments, refused);
    if (!refused.isEmpty()) {
        err << "dev-hub: " << refused << Qt::endl;
        return 2;
    }
    DevHubDemo demo(hub, authorised, demoOptions);
    if (!demo.failure().isEmpty()) {
        err << "dev-hub: " << demo.failure() << Qt::endl;
        return 1;
    }
    DevHubPhonePairing phone(hub, hub.baseUrl(), authorised);
    QObject::connect(&phone, &DevHubPhonePairing::minted, &application, [](const QString& link, bool replace) {
        out << "dev-hub: minted a phone link (replace " << (replace ? "true" : "false") << "): " << link << Qt::endl;
    });
    DevHubKeys keys;
    keys.on('p', u"switch phone pairing to the next mode (needs HTTPS, ready, unavailable)"_s, [&phone] {
        out << "dev-hub: phone pairing is now " << DevHubPhonePairing::name(phone.cycle()) << Qt::endl;
    });
    keys.on('s', u"speak a line of a thread on the selected speaker"_s, [&demo] {
        if (!demo.speech().speak())
            out << "dev-hub: still speaking the last line" << Qt::endl;
    });
    keys.on('k', u"skip the line being spoken"_s, [&demo] { demo.speech().skip(); });
    keys.on('b', u"make the next language change answer 409 settings_busy"_s, [&demo] {
        demo.voices().makeNextLanguageWriteBusy();
        out << "dev-hub: the next language change is refused as busy" << Qt::endl;
    });
    QObject::connect(&demo.speech(), &DevHubSpeech::said, &application, [](const QString& text) {
        out << "dev-hub: speaking \"" << text << '"' << Qt::endl;
    });
    QObject::connect(&hub, &TestHub::requestReceived, &application, [](const HubRequest& request) {
        out << request.method << ' ' << request.path << Qt::endl;
    });

    if (!pairing->save(stateFile)) {
        err << "dev-hub: could not keep the pairing in " << stateFile << Qt::endl;
        return 1;
    }
    out << "dev-hub: serving the demo hub at " << hub.baseUrl().toString() << Qt::endl;
    out << "dev-hub: its pairing link (paste it on the pairing page): "
        << DevHubPhonePairing::pairingLink(hub.baseUrl(), token) << Qt::endl;
    DevHubOffer offer(QDir::homePath() + u"/.corvane"_s, hub.baseUrl(), token);
    if (arguments.contains(u"--no-offer"_s)) {
        out << "dev-hub: offers no pairing in " << offer.file() << " (--no-offer)" << Qt::endl;
    } else if (!offer.start()) {
        err << "dev-hub: could not write " << offer.file() << " (the folder must be yours and closed to others)"
            << Qt::endl;
        return 1;
    } else {
        out << "dev-hub: offers its pairing in " << offer.file()
            << " (mode 0600) while it serves: a CorvaneMac without a pairing imports it and pairs" << Qt::endl;
    }
    QObject::connect(&offer, &DevHubOffer::offeredAgain, &application, [&offer] {
        out << "dev-hub: a CorvaneMac imported " << offer.file() << "; offered again for the next one" << Qt::endl;
    });
    out << "dev-hub: phone pairing is " << DevHubPhonePairing::name(phone.mode()) << Qt::endl;
    if (kept)
        out << "dev-hub: kept the pairing of the last run (" << stateFile
            << "): a CorvaneMac paired with it rejoins; scripts/dev-hub --fresh pairs anew" << Qt::endl;
    out << "dev-hub: demo state: three threads on two machines (an approval waits in \"Fix the build\", a "
           "question card in \"Write the release notes\", markdown in \"Tour the markdown\"); talk is routed to "
           "the first (or the hinted) session and delivered with receipts; other calls answer 404"
        << Qt::endl;
    for (const QString& line : demo.describe() + keys.describe())
        out << "dev-hub: " << line << Qt::endl;
    out << "dev-hub: Ctrl-C stops the hub" << Qt::endl;
    DevHubCommand command(commandLine);
    if (!commandLine.isEmpty()) {
        QObject::connect(&command, &DevHubCommand::finished, &application, [](int status) {
            out << "dev-hub: the command ended; the hub stops" << Qt::endl;
            QCoreApplication::exit(status);
        });
        if (!command.start()) {
            err << "dev-hub: could not start " << commandLine.join(u' ') << Qt::endl;
            return 1;
        }
        out << "dev-hub: serves while " << commandLine.join(u' ') << " runs" << Qt::endl;
    }

    if (::pipe(signalPipe) != 0)
        return 1;
    QSocketNotifier stop(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    std::signal(SIGINT, stopOnSignal);
    std::signal(SIGTERM, stopOnSignal);
    const int status = application.exec();
    out << "dev-hub: stopped" << Qt::endl;
    return status;
}
