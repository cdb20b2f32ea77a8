#include "platform/SessionBusAddress.h"

#include <QFile>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

std::optional<QString> knownSessionBusAddress(const QProcessEnvironment& environment)
{
    const QString address = environment.value(u"DBUS_SESSION_BUS_ADDRESS"_s);
    if (!address.isEmpty())
        return address;
    const QString runtime = environment.value(u"XDG_RUNTIME_DIR"_s);
    if (runtime.isEmpty())
        return std::nullopt;
    const QString socket = runtime + u"/bus"_s;
    struct stat status{};
    if (::stat(QFile::encodeName(socket).constData(), &status) != 0 || !S_ISSOCK(status.st_mode))
        return std::nullopt;
    return u"unix:path="_s + socket;
}
