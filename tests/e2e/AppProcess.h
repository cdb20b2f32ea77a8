#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What the end-to-end tests need to run the built application as a user's process.

// The application's environment: its own home and XDG folders, the X display, the session bus and
// its keyring of the test desktop, and nothing that marks a test host.
QProcessEnvironment applicationEnvironment(const QString& home);

// The X windows of that process, mapped and titled exactly so.
QStringList visibleWindows(qint64 pid, const QString& title);

// Removes the pairing the application keeps in the desktop session's keyring. The keyring outlives
// one run, and a stored pairing is loaded before any bootstrap file.
void clearStoredPairing();
