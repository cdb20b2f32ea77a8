/*
 * Tracks running units through files that hold a process id. ServedUserUnit writes the entry and
 * removes it again, while UserUnitRegistry reads it and asks the kernel whether that process
 * exists, so an entry left by a crashed program counts as inactive.
 */
#include "support/UserUnitRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 EntryLimit = 32;

// "4711\n" gives 4711; a missing file, "abc", "0" or "-5" gives nothing. Zero and negative ids
// must not reach kill(), where they address process groups.
std::optional<qint64> entryProcess(const QString& entry)
{
    QFile file(entry);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool whole = false;
    const qint64 pid = file.read(EntryLimit).trimmed().toLongLong(&whole);
    return whole && pid > 0 ? std::optional(pid) : std::nullopt;
}

bool lives(qint64 pid)
{
    // Signal 0 delivers nothing and only checks; EPERM means the process exists but belongs to
    // another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

QString UserUnitRegistry::defaultFolder()
{
    // Test programs get runtime folders of their own; the desktop's home is the one they share.
    const QString desktop = qEnvironmentVariable("CORVANE_DESKTOP_HOME");
    if (!desktop.isEmpty())
        return desktop + u"/.local/state/corvane-units"_s;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QString() : runtime + u"/corvane-units"_s;
}

UserUnitRegistry::UserUnitRegistry(QString folder)
    : m_folder(std::move(folder))
{
}

QString UserUnitRegistry::activeState(const QString& unit) const
{
    const std::optional<qint64> pid = m_folder.isEmpty() ? std::nullopt : entryProcess(m_folder + u'/' + unit);
    return pid && lives(*pid) ? u"active"_s : u"inactive"_s;
}

ServedUserUnit::ServedUserUnit(QString unit, const UserUnitRegistry& registry)
{
    if (registry.m_folder.isEmpty() || unit.contains(u'/') || !QDir().mkpath(registry.m_folder))
        return;
    m_entry = registry.m_folder + u'/' + unit;
    // The entry appears by a rename at commit, so a reader never sees it half written.
    QSaveFile file(m_entry);
    m_serving = file.open(QIODevice::WriteOnly)
        && file.write(QByteArray::number(QCoreApplication::applicationPid())) > 0 && file.commit();
}

ServedUserUnit::~ServedUserUnit()
{
    // Another process may have taken over the unit since, and its entry must stay.
    if (m_serving && entryProcess(m_entry) == QCoreApplication::applicationPid())
        QFile::remove(m_entry);
}
