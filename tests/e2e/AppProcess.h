#pragma once

#include "support/TestHub.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What the end-to-end tests need to run the built application as a user's process.

// The application's environment: its own home and XDG folders, the X display, the session bus and
// its keyring of the test desktop, and nothing that marks a test host.
QProcessEnvironment applicationEnvironment(const QString& home);

// The X windows of that process, mapped and titled exactly so.
QStringList visibleWindows(qint64 pid, const QString& title);

// The windows of that process on screen, the menus and lists it pops up among them.
QStringList applicationWindows(qint64 pid);

// The tray icon of that process: its small window inside the desktop's tray; empty when it shows
// none.
QString trayIconWindow(qint64 pid);

// Removes the pairing the application keeps in the desktop session's keyring. The keyring outlives
// one run, and a stored pairing is loaded before any bootstrap file.
void clearStoredPairing();

// Serves the hub's state, sessions and event stream to requests that carry the token, and a 401 to
// every other caller of them; returns the test that tells the token's requests.
std::function<bool(const HubRequest&)> serveHubToToken(TestHub& hub, const QString& token, const QJsonObject& state,
                                                       const QJsonArray& sessions);

// Saves the application's panel as `name`.png in the folder once it had a moment to paint; says
// why it could not, or nothing.
QString photographPanel(qint64 pid, const QDir& folder, const QString& name);

// Starts the built application with this environment, collecting what it prints in `log`; false
// when it did not start.
bool startApplication(QProcess& app, const QProcessEnvironment& environment, QString& log);

// Ends the application as the desktop session does, and kills it when it does not end.
void endApplication(QProcess& app);
