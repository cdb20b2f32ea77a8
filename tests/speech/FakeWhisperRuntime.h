#pragma once

#include "speech/MacWhisperProcessBackend.h"

#include <QFile>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

// Stand-in Whisper runtime programs for one test: copies of the fake program installed under the
// runtime's names in folders of a temporary directory, each told what to do by a JSON file beside
// it and writing what it saw to a log beside it.
class FakeWhisperRuntime {
public:
    static constexpr QFile::Permissions Executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
        | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

    FakeWhisperRuntime();

    // A folder of the directory (made when missing).
    QString folder(const QString& name = QStringLiteral("bin")) const;
    // Installs the fake as `name` in the folder and returns its path.
    QString install(const QString& name, const QJsonObject& settings = {},
                    const QString& folderName = QStringLiteral("bin"),
                    QFile::Permissions permissions = Executable) const;
    static void configure(const QString& program, const QJsonObject& settings);

    // What the program logged, in order; `event` picks "start" or "request" lines.
    static QList<QJsonObject> events(const QString& program, const QString& event);
    // The bodies of the requests the server got at the path.
    static QList<QByteArray> requestBodies(const QString& program, const QString& path);
    // The process id its last start logged; 0 before.
    static qint64 lastPid(const QString& program);

    // Backend options that search the given folders of the directory, with short waits.
    MacWhisperProcessBackend::Options options(const QStringList& folderNames = {QStringLiteral("bin")}) const;

    // Whether the process has ended (or never ran).
    static bool hasEnded(qint64 pid);

private:
    QTemporaryDir m_root;
};

// The form fields of a multipart body by name; the file part's value is its bytes.
QMap<QString, QByteArray> multipartFields(const QByteArray& body, const QByteArray& boundary);
