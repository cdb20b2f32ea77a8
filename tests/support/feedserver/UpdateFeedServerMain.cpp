// Serves an update feed over plain HTTP on 127.0.0.1, listing one Linux release, and prints every
// request it gets with its headers. A test build of CorvaneMac started with
// CV_MAC_UPDATE_ORIGIN=http://127.0.0.1:<port> checks against it.
//
//   corvane-update-feed-server [--port N] [--version 0.1.0] [--build N] [--malformed]

#include "support/UpdateFeedServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// With the default options this gives {"schema": 1, "releases": {"linux": {"version": "0.1.0",
// "build": 2}}}. The build is a JSON number, the version a string.
QByteArray feedOf(const QString& version, int build)
{
    const QJsonObject release{{u"version"_s, version}, {u"build"_s, build}};
    return QJsonDocument(QJsonObject{{u"schema"_s, 1}, {u"releases"_s, QJsonObject{{u"linux"_s, release}}}}).toJson();
}

void print(const HubRequest& request)
{
    std::printf("%s %s\n", request.method.constData(), request.target.constData());
    for (const auto& [name, value] : request.headers)
        std::printf("  %s: %s\n", name.constData(), value.constData());
    // Output to a pipe or file is buffered in blocks, so without the flush a request would show up
    // much later.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"A local update feed for a test build of CorvaneMac."_s);
    parser.addHelpOption();
    const QCommandLineOption port(u"port"_s, u"The port to listen on (0: any free one)."_s, u"N"_s, u"0"_s);
    const QCommandLineOption version(u"version"_s, u"The listed release's version."_s, u"TEXT"_s, u"0.1.0"_s);
    const QCommandLineOption build(u"build"_s, u"The listed release's build number."_s, u"N"_s, u"2"_s);
    const QCommandLineOption malformed(u"malformed"_s, u"Serve a body that is not a feed."_s);
    parser.addOptions({port, version, build, malformed});
    parser.process(app);

    // Text that is not a number converts to 0, which asks for any free port just as the default
    // does.
    UpdateFeedServer server(UpdateFeedServer::Transport::plain, QHostAddress::LocalHost,
                            static_cast<quint16>(parser.value(port).toUInt()));
    // The malformed body is an object cut off after its first key, so parsing it fails; the
    // version and build options then have no effect.
    const QByteArray body =
        parser.isSet(malformed) ? QByteArray("{\"schema\":") : feedOf(parser.value(version), parser.value(build).toInt());
    server.on(u"/releases/v1.json"_s, FeedReply::json(body));
    QObject::connect(&server, &UpdateFeedServer::requestReceived, &print);
    // Prints the server's own origin rather than the option, because with port 0 the real port is
    // known only once the server listens. The flush lets a waiting script read the address before
    // the event loop starts.
    std::printf("serving the update feed at %s/releases/v1.json\n", qPrintable(server.origin()));
    std::fflush(stdout);
    return app.exec();
}
