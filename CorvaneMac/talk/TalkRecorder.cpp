#include "talk/TalkRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

std::optional<QString> TalkRecorder::temporaryFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return std::nullopt;
    return QDir(runtime).filePath(u"corvane"_s);
}

void TalkRecorder::removeLeftovers()
{
    if (const std::optional<QString> folder = temporaryFolder())
        removeLeftovers(*folder);
}

void TalkRecorder::removeLeftovers(const QString& folder)
{
    // A folder that cannot be listed holds nothing to delete; failures to delete are ignored.
    const QFileInfoList entries =
        QDir(folder).entryInfoList({FilePrefix + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::CaseSensitive);
    for (const QFileInfo& entry : entries) {
        // A link is removed itself, never what it points to.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}
