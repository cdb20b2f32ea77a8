// Stands in for the login manager (and a screensaver) on a private system bus for the headless
// desktop of scripts/headless, which has no login session of its own: it reports one active,
// unlocked session, so that the application on that desktop may talk and take confirmations.
//   corvane-login-standin BUS-ADDRESS
// Prints "ready" once it holds its names there; serves until it is ended.

#include "support/FakeSessionLockBus.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    QTextStream err(stderr);
    if (arguments.size() != 2) {
        err << "usage: corvane-login-standin BUS-ADDRESS" << Qt::endl;
        return 2;
    }
    FakeSessionLockBus login(arguments.at(1));
    if (!login.isServing()) {
        err << "corvane-login-standin: could not take the login manager's names on " << arguments.at(1) << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "ready" << Qt::endl;
    return application.exec();
}
