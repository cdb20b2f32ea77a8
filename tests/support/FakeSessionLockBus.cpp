/*
 * Plays the login manager and the screensaver through one virtual object on a D-Bus connection of
 * its own. Calls from the code under test arrive in handleMessage, which picks a reply by path and
 * member from the public fields; the send functions go the other way and emit signals on that
 * connection. The two that announce a changed value store it first, so a read prompted by the
 * signal agrees with it.
 */
#include "support/FakeSessionLockBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

const QString SessionInterface = u"org.freedesktop.login1.Session"_s;

// connectToBus hands back an existing connection when its name is already in use, so each fake
// needs a fresh one. In process 4242 the first call with "fake-session-lock" gives
// "fake-session-lock-4242-0", the next call ends in 1.
QString uniqueConnectionName(const QString& prefix)
{
    static std::atomic<int> next{0};
    return prefix + u"-%1-%2"_s.arg(QCoreApplication::applicationPid()).arg(next++);
}

}  // namespace

FakeSessionLockBus::FakeSessionLockBus()
    : m_connectionName(uniqueConnectionName(u"fake-session-lock"_s))
    , m_connection(std::make_unique<QDBusConnection>(
          QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)))
{
    // SubPath routes everything below /org/freedesktop here, so the manager, session and
    // screensaver paths need no registration of their own. No well-known name is claimed, so
    // callers must address serviceName().
    m_serving = m_connection->isConnected()
        && m_connection->registerVirtualObject(u"/org/freedesktop"_s, this, QDBusConnection::SubPath);
}

FakeSessionLockBus::FakeSessionLockBus(const QString& busAddress)
    : m_connectionName(uniqueConnectionName(u"fake-session-lock"_s))
    , m_connection(std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(busAddress, m_connectionName)))
{
    // The names come last: a client that sees one appear already finds the object behind it. If
    // either cannot be had, isServing() stays false.
    m_serving = m_connection->isConnected()
        && m_connection->registerVirtualObject(u"/org/freedesktop"_s, this, QDBusConnection::SubPath)
        && m_connection->registerService(u"org.freedesktop.login1"_s)
        && m_connection->registerService(u"org.freedesktop.ScreenSaver"_s);
}

FakeSessionLockBus::~FakeSessionLockBus()
{
    // Each handle is reset before disconnectFromBus, because Qt keeps a connection open until the
    // last QDBusConnection referring to it is gone.
    m_connection->unregisterObject(u"/org/freedesktop"_s, QDBusConnection::UnregisterTree);
    m_connection.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
    if (m_spoofer) {
        m_spoofer.reset();
        QDBusConnection::disconnectFromBus(m_spooferName);
    }
}

QString FakeSessionLockBus::serviceName() const
{
    return m_connection->baseService();
}

bool FakeSessionLockBus::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    // Returning true claims the message as handled, so Qt sends no error of its own and the caller
    // waits until its time-out.
    if (silent)
        return true;
    // The interface plays no part in the match, and GetSession's argument is not looked at:
    // whatever session is asked for, the answer is SessionPath.
    const QString call = message.path() + u' ' + message.member();
    if (call == u"/org/freedesktop/login1 GetSession") {
        connection.send(hasSession ? message.createReply(QVariant::fromValue(QDBusObjectPath(SessionPath)))
                                   : message.createErrorReply(u"org.freedesktop.login1.NoSuchSession"_s, u"none"_s));
    } else if (call == SessionPath + u" GetAll" && message.arguments().value(0).toString() == SessionInterface) {
        connection.send(message.createReply(QVariant(session)));
    } else if (call == u"/org/freedesktop/ScreenSaver GetActive" && screenSaverActive) {
        connection.send(message.createReply(*screenSaverActive));
    } else {
        // Also reached by GetActive while screenSaverActive is empty, which is how a missing
        // screensaver looks to the caller.
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, call));
    }
    return true;
}

void FakeSessionLockBus::sendLock()
{
    m_connection->send(QDBusMessage::createSignal(SessionPath, SessionInterface, u"Lock"_s));
}

void FakeSessionLockBus::sendUnlock()
{
    m_connection->send(QDBusMessage::createSignal(SessionPath, SessionInterface, u"Unlock"_s));
}

void FakeSessionLockBus::sendSessionChange(const QVariantMap& changed)
{
    // Merged, not replaced: sending LockedHint = true leaves Active as it was for the next GetAll.
    for (auto it = changed.begin(); it != changed.end(); ++it)
        session.insert(it.key(), it.value());
    auto signal = QDBusMessage::createSignal(SessionPath, u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
    signal << SessionInterface << changed << QStringList();
    m_connection->send(signal);
}

void FakeSessionLockBus::sendPrepareForSleep(bool start)
{
    auto signal = QDBusMessage::createSignal(u"/org/freedesktop/login1"_s, u"org.freedesktop.login1.Manager"_s,
                                             u"PrepareForSleep"_s);
    signal << start;
    m_connection->send(signal);
}

void FakeSessionLockBus::sendScreenSaverActiveChanged(bool active)
{
    screenSaverActive = QVariant(active);
    auto signal = QDBusMessage::createSignal(u"/org/freedesktop/ScreenSaver"_s, u"org.freedesktop.ScreenSaver"_s,
                                             u"ActiveChanged"_s);
    signal << active;
    m_connection->send(signal);
}

void FakeSessionLockBus::sendUnlockFromElsewhere()
{
    // Made at first use and then kept. Its signal differs from sendUnlock()'s just in the sender's
    // bus name, which is what a listener has to check.
    if (!m_spoofer) {
        m_spooferName = uniqueConnectionName(u"spoofer"_s);
        m_spoofer = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_spooferName));
    }
    m_spoofer->send(QDBusMessage::createSignal(SessionPath, SessionInterface, u"Unlock"_s));
}

void FakeSessionLockBusTest::SetUp()
{
    // The fixture's fake is built before SetUp runs, so without a bus it is merely not serving.
    // Testing the bus first keeps that case a skip, while a fake that fails on a working bus is an
    // error.
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no D-Bus session bus: run the tests through scripts/headless";
    ASSERT_TRUE(desktop.isServing());
}
