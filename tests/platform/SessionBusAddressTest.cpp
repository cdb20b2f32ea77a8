#include "platform/SessionBusAddress.h"

#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A runtime folder with a socket named "bus" in it, as a user's bus daemon keeps it.
struct RuntimeFolder {
    RuntimeFolder()
    {
        server.setSocketOptions(QLocalServer::UserAccessOption);
        listening = server.listen(folder.filePath(u"bus"_s));
    }

    QTemporaryDir folder;
    QLocalServer server;
    bool listening = false;
};

TEST(SessionBusAddress, isTheAddressGivenElseTheRuntimeFoldersBusSocket)
{
    RuntimeFolder withBus;
    ASSERT_TRUE(withBus.listening);
    QTemporaryDir withoutBus;
    QTemporaryDir withPlainFile;
    QFile plain(withPlainFile.filePath(u"bus"_s));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    struct Case {
        const char* name;
        QString address;
        QString runtime;
        std::optional<QString> known;
    };
    const Case cases[] = {
        {"addressGiven", u"unix:path=/run/user/1000/bus"_s, withoutBus.path(), u"unix:path=/run/user/1000/bus"_s},
        {"addressWinsOverTheSocket", u"unix:abstract=/tmp/dbus-x"_s, withBus.folder.path(), u"unix:abstract=/tmp/dbus-x"_s},
        {"socketInTheRuntimeFolder", QString(), withBus.folder.path(), u"unix:path="_s + withBus.folder.filePath(u"bus"_s)},
        {"runtimeFolderWithoutBus", QString(), withoutBus.path(), std::nullopt},
        {"busThatIsNoSocket", QString(), withPlainFile.path(), std::nullopt},
        {"neither", QString(), QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment;
        if (!c.address.isEmpty())
            environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, c.address);
        if (!c.runtime.isEmpty())
            environment.insert(u"XDG_RUNTIME_DIR"_s, c.runtime);
        EXPECT_EQ(knownSessionBusAddress(environment), c.known);
    }
}

}  // namespace
