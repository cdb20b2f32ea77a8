// Stands in for the user's service manager on the session bus of the headless desktop of
// scripts/headless, which runs none: it reports the relay and speaker agents' units as installed,
// and each active while a program of the desktop serves it (see UserUnitRegistry), so that the
// application's health page has states to show.
//   corvane-systemd-standin
// Prints "ready" once it holds the manager's name; serves until it is ended.

#include "support/FakeSystemdBus.h"
#include "support/UserUnitRegistry.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    FakeSystemdBus manager(u"org.freedesktop.systemd1"_s);
    if (!manager.isServing()) {
        QTextStream(stderr) << "corvane-systemd-standin: could not take the service manager's name" << Qt::endl;
        return 1;
    }
    const UserUnitRegistry registry;
    for (const QString& unit : {u"corvane-relay.service"_s, u"corvane-speaker.service"_s})
        manager.addUnit(unit, u"loaded"_s, [registry, unit] { return registry.activeState(unit); });
    QTextStream(stdout) << "ready" << Qt::endl;
    return application.exec();
}
