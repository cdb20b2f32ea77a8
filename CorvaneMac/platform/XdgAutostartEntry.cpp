#include "platform/XdgAutostartEntry.h"

#include "platform/Logging.h"
#include "platform/SharedFile.h"
#include "platform/SharedFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString FileName = u"corvane.desktop"_s;
constexpr qint64 MaximumEntrySize = 64 * 1024;

// A folder its owner may not write refuses a change, for any user, root included.
AccessChecks writableFolder()
{
    return AccessChecks().forbidding(S_IWOTH).requiring(S_IWUSR);
}

// Whether the [Desktop Entry] group says Hidden=true, which means the entry was deleted.
bool isHidden(const QByteArray& text)
{
    bool inMainGroup = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (inMainGroup && equals > 0 && line.left(equals).trimmed() == "Hidden")
            return line.mid(equals + 1).trimmed() == "true";
    }
    return false;
}

bool hasControlCharacter(const QString& text)
{
    return std::ranges::any_of(text, [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool isInside(const QString& path, const QString& folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty())
        return false;
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    const QString checked = canonicalPath.isEmpty() ? QDir::cleanPath(path) : canonicalPath;
    return checked.startsWith(canonicalFolder == u"/"_s ? canonicalFolder : canonicalFolder + u'/');
}

}  // namespace

XdgAutostartEntry::XdgAutostartEntry(Paths paths) : m_paths(std::move(paths)) {}

XdgAutostartEntry::Paths XdgAutostartEntry::standardPaths()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(configHome))
        configHome = QDir::homePath() + u"/.config"_s;
    return {configHome, QCoreApplication::applicationFilePath(), QDir::tempPath()};
}

QString XdgAutostartEntry::folder() const
{
    return m_paths.configHome + u"/autostart"_s;
}

QString XdgAutostartEntry::filePath() const
{
    return folder() + u'/' + FileName;
}

bool XdgAutostartEntry::isRunnable() const
{
    return !m_paths.executable.isEmpty() && !isInside(m_paths.executable, m_paths.temporaryFolder);
}

AutostartEntry::Status XdgAutostartEntry::status() const
{
    if (!isRunnable())
        return Status::notFound;
    // Anyone's file of any mode counts: the desktop reads it whoever wrote it.
    const AccessChecks anyFile = AccessChecks().withOwner(std::nullopt).forbidding(0);
    const SharedFileResult<SharedFile> file = SharedFile::open(filePath(), {0, MaximumEntrySize}, anyFile);
    if (!file)
        return file.failure() == SharedFileFailure::Missing ? Status::notRegistered : Status::unavailable;
    const SharedFileResult<QByteArray> text = file.value().readAll();
    if (!text)
        return Status::unavailable;
    return isHidden(text.value()) ? Status::notRegistered : Status::enabled;
}

QString XdgAutostartEntry::execArgument(const QString& path)
{
    // Inside double quotes an argument escapes ", `, $ and \ with a backslash; % is doubled, as
    // field codes start with it; then the whole value is a string, whose backslashes are doubled.
    QString quoted;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'%', u"%%"_s);
    quoted.replace(u'\\', u"\\\\"_s);
    return u'"' + quoted + u'"';
}

std::optional<QByteArray> XdgAutostartEntry::entryText(const QString& executable)
{
    if (hasControlCharacter(executable))
        return std::nullopt;
    const QString text = u"[Desktop Entry]\nType=Application\nName=Corvane\nExec="_s + execArgument(executable) + u'\n';
    return text.toUtf8();
}

bool XdgAutostartEntry::registerEntry()
{
    const std::optional<QByteArray> text = isRunnable() ? entryText(m_paths.executable) : std::nullopt;
    if (!text) {
        qCWarning(lcApplication) << "no autostart entry can start this program";
        return false;
    }
    if (!QDir().mkpath(folder())) {
        qCWarning(lcApplication) << "the autostart folder cannot be made";
        return false;
    }
    const SharedFileResult<SharedFolder> opened = SharedFolder::open(folder(), writableFolder());
    const SharedFileResult<> written = opened ? opened.value().writeAtomically(FileName, *text)
                                              : SharedFileResult<>(opened.error());
    if (!written)
        qCWarning(lcApplication) << "the autostart entry was not written:" << int(written.failure()) << written.error().code;
    return written.ok();
}

bool XdgAutostartEntry::unregisterEntry()
{
    const SharedFileResult<SharedFolder> opened = SharedFolder::open(folder(), writableFolder());
    if (!opened)
        return opened.failure() == SharedFileFailure::Missing;
    const SharedFileResult<> removed = opened.value().remove(FileName);
    if (!removed)
        qCWarning(lcApplication) << "the autostart entry was not removed:" << int(removed.failure()) << removed.error().code;
    return removed.ok();
}
