#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Hands a local hub's address and token to the application the way another local program does:
// through ~/.corvane/desktop-bootstrap.json, mode 0600, in a folder of the user's own closed to others.
namespace DesktopBootstrapFile {

// A fresh random token, URL-safe base64 of 24 bytes.
QString randomToken();
// The file's bytes for that hub and token.
QByteArray contents(const QUrl& hub, const QString& token);
// Writes the file in `folder`, made (or closed) to mode 0700 first; false when either failed.
bool write(const QString& folder, const QUrl& hub, const QString& token);

}  // namespace DesktopBootstrapFile
