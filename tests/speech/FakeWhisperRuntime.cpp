/*
 * Installs copies of a fake program in a temporary directory and reads back what they logged.
 * Control goes in through a file named after the program with .json added, and observations come
 * out through one with .log added, a JSON object to a line. The request and process id lookups
 * both filter that log through events(), so they see what has been written by the time of the
 * call.
 */
#include "FakeWhisperRuntime.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <csignal>

#include <sys/wait.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

FakeWhisperRuntime::FakeWhisperRuntime() = default;

QString FakeWhisperRuntime::folder(const QString& name) const
{
    const QString path = m_root.filePath(name);
    QDir().mkpath(path);
    return path;
}

QString FakeWhisperRuntime::install(const QString& name, const QJsonObject& settings, const QString& folderName,
                                    QFile::Permissions permissions) const
{
    const QString path = QDir(folder(folderName)).filePath(name);
    // QFile::copy won't overwrite an existing file, so an earlier install under this name must go
    // first. Its log is left in place, and events() still returns the old lines.
    QFile::remove(path);
    QFile::copy(QStringLiteral(CORVANE_FAKE_WHISPER), path);
    // Set after the copy, which brings the source's permissions with it. A caller can pass a set
    // without the execute bits to get a program that can't be started.
    QFile::setPermissions(path, permissions);
    configure(path, settings);
    return path;
}

void FakeWhisperRuntime::configure(const QString& program, const QJsonObject& settings)
{
    QFile file(program + u".json"_s);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(settings).toJson());
}

QList<QJsonObject> FakeWhisperRuntime::events(const QString& program, const QString& event)
{
    QList<QJsonObject> found;
    QFile file(program + u".log"_s);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    // The piece after the last newline, or a line only half written, parses to an empty object and
    // so matches no named event.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.value(u"event"_s).toString() == event)
            found.append(object);
    }
    return found;
}

QList<QByteArray> FakeWhisperRuntime::requestBodies(const QString& program, const QString& path)
{
    QList<QByteArray> bodies;
    for (const QJsonObject& request : events(program, u"request"_s)) {
        if (request.value(u"path"_s).toString() == path)
            bodies.append(QByteArray::fromBase64(request.value(u"body"_s).toString().toLatin1()));
    }
    return bodies;
}

qint64 FakeWhisperRuntime::lastPid(const QString& program)
{
    const QList<QJsonObject> starts = events(program, u"start"_s);
    return starts.isEmpty() ? 0 : starts.last().value(u"pid"_s).toInteger();
}

MacWhisperProcessBackend::Options FakeWhisperRuntime::options(const QStringList& folderNames) const
{
    MacWhisperProcessBackend::Options options = MacWhisperProcessBackend::Options::standard();
    // Drops the standard folders so that the list holds only the test's own, in the order given.
    // An empty argument leaves nothing to search.
    options.runtimeFolders.clear();
    for (const QString& name : folderNames)
        options.runtimeFolders.append(folder(name));
    options.readinessTimeout = 3s;
    options.inferenceTimeout = 3s;
    options.oneShot.timeLimit = 5s;
    return options;
}

bool FakeWhisperRuntime::hasEnded(qint64 pid)
{
    // A child of this process that ended is a zombie until reaped: its state reads "Z".
    QFile status(u"/proc/%1/stat"_s.arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return true;
    const QByteArray stat = status.readAll();
    // The program name stands in brackets and may itself hold a bracket, so the last one is
    // sought. In "42 (a) b) Z 1" the state is two characters past it.
    const qsizetype afterName = stat.lastIndexOf(')');
    return afterName >= 0 && stat.mid(afterName + 2, 1) == "Z";
}

QMap<QString, QByteArray> multipartFields(const QByteArray& body, const QByteArray& boundary)
{
    QMap<QString, QByteArray> fields;
    static const QRegularExpression name(u"name=\"([^\"]*)\""_s);
    const QByteArray delimiter = "--" + boundary;
    qsizetype start = body.indexOf(delimiter);
    while (start >= 0) {
        start += delimiter.size();
        const qsizetype next = body.indexOf(delimiter, start);
        const QByteArray part = body.mid(start, next < 0 ? -1 : next - start);
        // Must move on before the checks below, as their continue would otherwise meet the same
        // part for ever. After the last delimiter next is -1, which ends the loop.
        start = next;
        const qsizetype headEnd = part.indexOf("\r\n\r\n");
        // The closing delimiter leaves only "--" and perhaps a line end, with no blank line, so it
        // is skipped here.
        if (headEnd < 0)
            continue;
        // The pattern also matches inside filename="...", so name has to come first in the part's
        // head. A repeated field name keeps its last value.
        const QRegularExpressionMatch match = name.match(QString::fromUtf8(part.first(headEnd)));
        if (!match.hasMatch())
            continue;
        QByteArray value = part.sliced(headEnd + 4);
        // The line break before a delimiter belongs to the delimiter. Just one is removed, so a
        // value that ends in its own line break keeps it.
        if (value.endsWith("\r\n"))
            value.chop(2);
        fields.insert(match.captured(1), value);
    }
    return fields;
}
