/*
 * Runs the application as a separate process in a home of its own and watches it from outside,
 * through its X windows, its output and the requests it sends to a test hub. Window questions go
 * to xdotool, whose printed ids pass as strings from the searches to the geometry lookup and the
 * screen grab. A test clears the stored pairing and sets up the hub before it starts the process,
 * since the process id that the window functions need exists only afterwards. Failed window
 * searches give empty results, which callers read as nothing on screen.
 */
#include "AppProcess.h"

#include "hub/MacPairingPersistence.h"
#include "platform/SecretServiceKeychain.h"
#include "support/TaskRunner.h"

#include "support/WaitUntil.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

QProcessEnvironment applicationEnvironment(const QString& home)
{
    // The inherited values keep the display and session bus reachable; the inserts below replace
    // inherited folders, so a home of /tmp/a gives /tmp/a/.config.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home);
    environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    environment.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
    environment.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
    environment.insert(u"XDG_STATE_HOME"_s, home + u"/.local/state"_s);
    // xdotool sees X windows alone, so the application uses xcb whatever platform the test runs
    // on.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.remove(u"CV_MAC_TEST_HOST"_s);
    environment.remove(u"CORVANE_TEST_QPA"_s);
    return environment;
}

QStringList visibleWindows(qint64 pid, const QString& title)
{
    QProcess search;
    // Without --all, xdotool accepts a window that meets either condition. The title becomes an
    // anchored pattern: Corvane turns into ^Corvane$, which a longer title does not match.
    search.start(u"xdotool"_s, {u"search"_s, u"--all"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(pid),
                                u"--name"_s, u'^' + title + u'$'});
    if (!search.waitForFinished())
        return {};
    return QString::fromLocal8Bit(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList applicationWindows(qint64 pid)
{
    QProcess search;
    search.start(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(pid)});
    search.waitForFinished();
    return QString::fromLocal8Bit(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

namespace {

QStringList visibleWindowsOfClass(const QString& windowClass)
{
    QProcess search;
    search.start(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--class"_s, windowClass});
    search.waitForFinished();
    return QString::fromLocal8Bit(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The window's place on the screen.
QRect windowGeometry(const QString& window)
{
    QProcess geometry;
    geometry.start(u"xdotool"_s, {u"getwindowgeometry"_s, u"--shell"_s, window});
    geometry.waitForFinished();
    const QString shell = QString::fromLocal8Bit(geometry.readAllStandardOutput());
    // The --shell output has one KEY=value pair on each line, so ^ and $ must match at line
    // breaks. X=-12 gives -12; a missing key gives 0.
    const auto value = [&](const QString& key) {
        const QRegularExpressionMatch match = QRegularExpression(u"^"_s + key + u"=(-?[0-9]+)$"_s,
                                                                 QRegularExpression::MultilineOption)
                                                  .match(shell);
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    };
    return QRect(value(u"X"_s), value(u"Y"_s), value(u"WIDTH"_s), value(u"HEIGHT"_s));
}

}  // namespace

// Small windows of the application are not all its icon (a panel may hold small native children),
// so the icon is the one the tray holds.
QString trayIconWindow(qint64 pid)
{
    // The tray belongs to another process, so it is found by window class, and its place is read
    // once before the loop.
    QList<QRect> trays;
    for (const QString& tray : visibleWindowsOfClass(u"trayer"_s))
        trays.append(windowGeometry(tray));
    for (const QString& window : applicationWindows(pid)) {
        const QRect area = windowGeometry(window);
        // A window 24 pixels wide goes on to the tray check; one of 40 is passed over.
        if (area.width() >= 40)
            continue;
        if (std::any_of(trays.cbegin(), trays.cend(), [&](const QRect& tray) { return tray.contains(area.center()); }))
            return window;
    }
    return {};
}

void clearStoredPairing()
{
    SecretServiceKeychain keychain;
    const PairingStoreLocations locations;
    // The removals run in turn, so an exception from the first skips the second and the legacy
    // item stays.
    runTask([&]() -> QCoro::Task<> {
        co_await keychain.remove(locations.boundItem);
        co_await keychain.remove(locations.legacyItem);
    });
}

std::function<bool(const HubRequest&)> serveHubToToken(TestHub& hub, const QString& token, const QJsonObject& state,
                                                       const QJsonArray& sessions)
{
    const QByteArray authorization = "Bearer " + token.toLatin1();
    // The header value is captured by copy because the routes and the caller use this predicate
    // after the function has returned.
    const auto authorised = [authorization](const HubRequest& request) {
        return request.header("authorization") == authorization;
    };
    // Routes match newest first: the token's routes, then a refusal for every other caller.
    for (const QString& path : {u"/v1/state"_s, u"/v1/sessions"_s, u"/v1/events"_s})
        hub.on("GET", path).reply(HubReply::error(401, u"unauthorized"_s, u"wrong or missing token"_s));
    hub.on("GET", u"/v1/state"_s).when(authorised).reply(HubReply::json(state));
    hub.on("GET", u"/v1/sessions"_s).when(authorised).reply(HubReply::json(QJsonObject{{u"sessions"_s, sessions}}));
    hub.on("GET", u"/v1/events"_s).when(authorised).reply(HubReply::eventStream());
    return authorised;
}

QString photographPanel(qint64 pid, const QDir& folder, const QString& name)
{
    // The other process paints a new state within this; nothing tells the test when it has.
    spinUntil([] { return false; }, 300ms);
    const QStringList windows = visibleWindows(pid, u"Corvane"_s);
    if (windows.isEmpty())
        return u"the panel is not on screen at "_s + name;
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(WId(windows.constFirst().toULongLong()));
    return picture.save(folder.filePath(name + u".png"_s)) ? QString() : u"could not save "_s + name;
}

bool startApplication(QProcess& app, const QProcessEnvironment& environment, QString& log)
{
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::MergedChannels);
    // Connected before the start so that early output is caught. `log` is held by reference and
    // must outlive the connection.
    QObject::connect(&app, &QProcess::readyRead, &app, [&app, &log] { log += QString::fromUtf8(app.readAll()); });
    app.start(QString::fromUtf8(CORVANE_APP_PATH), {});
    return app.waitForStarted();
}

void endApplication(QProcess& app)
{
    if (app.state() == QProcess::NotRunning)
        return;
    app.terminate();
    // SIGTERM gets five seconds; after a kill, the last wait collects the process for up to five
    // more.
    if (!app.waitForFinished(5000))
        app.kill();
    app.waitForFinished(5000);
}
