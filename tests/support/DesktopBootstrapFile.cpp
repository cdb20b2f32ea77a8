#include "support/DesktopBootstrapFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The folder must be the user's own and not writable by others, or the application refuses the file;
// it holds a token, so it is closed to others altogether.
bool prepareFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || info.st_uid != ::geteuid())
        return false;
    return (info.st_mode & 0777) == 0700 || ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

}  // namespace

namespace DesktopBootstrapFile {

QString randomToken()
{
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray contents(const QUrl& hub, const QString& token)
{
    QJsonObject pairing;
    pairing.insert(u"url"_s, hub.toString());
    pairing.insert(u"token"_s, token);
    return QJsonDocument(pairing).toJson(QJsonDocument::Compact);
}

bool write(const QString& folder, const QUrl& hub, const QString& token)
{
    if (!prepareFolder(folder))
        return false;
    QSaveFile file(folder + u"/desktop-bootstrap.json"_s);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(contents(hub, token));
    return file.commit();
}

}  // namespace DesktopBootstrapFile
