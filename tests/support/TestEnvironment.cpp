/*
 * Redirects the process's home, XDG folders and Qt platform through environment variables, then
 * starts a private session bus on request. Code that read these variables earlier would keep the
 * old values, so this must run first.
 */
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

QString makeFolder(const QString& path, QFile::Permissions permissions)
{
    // Missing parents are created too, but the permissions are set on the last folder only.
    QDir().mkpath(path);
    QFile::setPermissions(path, permissions);
    return path;
}

}  // namespace

TestEnvironment::TestEnvironment()
{
    const QByteArray platform = qgetenv("CORVANE_TEST_QPA");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArrayLiteral("offscreen") : platform);

    const QString root = m_root.path();
    const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_CONFIG_HOME", makeFolder(root + u"/.config", owner).toUtf8());
    qputenv("XDG_DATA_HOME", makeFolder(root + u"/.local/share", owner).toUtf8());
    qputenv("XDG_CACHE_HOME", makeFolder(root + u"/.cache", owner).toUtf8());
    qputenv("XDG_STATE_HOME", makeFolder(root + u"/.local/state", owner).toUtf8());
    qputenv("XDG_RUNTIME_DIR", makeFolder(root + u"/runtime", owner).toUtf8());
    QStandardPaths::setTestModeEnabled(true);

    // If the bus does not start, the request variable is removed, so hasPrivateBus() reports a
    // running bus and not merely a wish for one.
    if (qEnvironmentVariableIsSet("CORVANE_TEST_PRIVATE_BUS")) {
        m_bus = std::make_unique<PrivateSessionBus>();
        if (m_bus->isRunning())
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
        else
            qunsetenv("CORVANE_TEST_PRIVATE_BUS");
    }
}

bool TestEnvironment::hasPrivateBus()
{
    return qEnvironmentVariableIsSet("CORVANE_TEST_PRIVATE_BUS");
}
