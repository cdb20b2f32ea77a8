#include "AppProcess.h"

#include "hub/MacPairingPersistence.h"
#include "platform/SecretServiceKeychain.h"
#include "support/TaskRunner.h"

#include <QProcess>

using namespace Qt::StringLiterals;

QProcessEnvironment applicationEnvironment(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home);
    environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    environment.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
    environment.insert(u"XDG_CACHE_HOME"_s, home + u"/.cache"_s);
    environment.insert(u"XDG_STATE_HOME"_s, home + u"/.local/state"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.remove(u"CV_MAC_TEST_HOST"_s);
    environment.remove(u"CORVANE_TEST_QPA"_s);
    return environment;
}

QStringList visibleWindows(qint64 pid, const QString& title)
{
    QProcess search;
    search.start(u"xdotool"_s, {u"search"_s, u"--all"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(pid),
                                u"--name"_s, u'^' + title + u'$'});
    if (!search.waitForFinished(2000))
        return {};
    return QString::fromLocal8Bit(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

void clearStoredPairing()
{
    SecretServiceKeychain keychain;
    const PairingStoreLocations locations;
    runTask([&]() -> QCoro::Task<> {
        co_await keychain.remove(locations.boundItem);
        co_await keychain.remove(locations.legacyItem);
    });
}
