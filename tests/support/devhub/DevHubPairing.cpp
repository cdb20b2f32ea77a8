/*
 * Keeps a port and token as a small JSON file, so the next run can listen on the same port and
 * accept the same token. The caller loads before it listens and saves once the port it really got
 * is known.
 */
#include "support/devhub/DevHubPairing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 FileLimit = 4096;
constexpr int HighestPort = 65535;

}  // namespace

QString DevHubPairing::defaultFile()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + u"/.local/state"_s;
    return state + u"/corvane-dev-hub/pairing.json"_s;
}

std::optional<DevHubPairing> DevHubPairing::load(const QString& file)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject json = QJsonDocument::fromJson(source.read(FileLimit)).object();
    const int port = json.value(u"port"_s).toInt(0);
    const QString token = json.value(u"token"_s).toString();
    // Unreadable JSON or a missing or non-numeric port yields 0 and is refused here. The range
    // check must come before the cast: 70000 would turn into 4464.
    if (port <= 0 || port > HighestPort || token.isEmpty())
        return std::nullopt;
    return DevHubPairing{quint16(port), token};
}

bool DevHubPairing::save(const QString& file) const
{
    const QString folder = QFileInfo(file).path();
    if (!QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    QSaveFile target(file);
    // The mode is narrowed before the token is written, and the former file stays until commit()
    // replaces it.
    if (!target.open(QIODevice::WriteOnly) || !target.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return false;
    const QJsonObject json{{u"port"_s, int(port)}, {u"token"_s, token}};
    target.write(QJsonDocument(json).toJson());
    return target.commit();
}
