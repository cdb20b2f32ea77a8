/*
 * Serves the StatusNotifier watcher from a worker thread, so it can answer while the main thread
 * is blocked in a call to it. The owner reaches its Service through invokeMethod, which runs
 * serve(), activate() and close() on that thread. Registrations from the bus are appended to
 * m_items under m_mutex, and items() copies the list out under the same lock. The constructor
 * returns once serving has succeeded or failed, and the destructor closes the service before it
 * stops the thread.
 */
#include "support/FakeStatusNotifierWatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

using namespace Qt::StringLiterals;

namespace {

const QString ConnectionName = u"fake-status-notifier-watcher"_s;

}  // namespace

// Lives in the watcher's thread; every call reaches it there.
class FakeStatusNotifierWatcher::Service final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered CONSTANT)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion CONSTANT)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

public:
    explicit Service(FakeStatusNotifierWatcher& owner) : m_owner(owner) {}

    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const { return m_owner.items(); }

    Q_INVOKABLE bool serve()
    {
        // The object is registered before the name is claimed, so an item that reacts to the name
        // appearing can register at once.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, ConnectionName);
        return bus.isConnected()
               && bus.registerObject(u"/StatusNotifierWatcher"_s, this,
                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                                         | QDBusConnection::ExportAllSignals)
               && bus.registerService(u"org.kde.StatusNotifierWatcher"_s);
    }

    Q_INVOKABLE void activate(const QString& item, int x, int y)
    {
        QDBusMessage click = QDBusMessage::createMethodCall(item, u"/StatusNotifierItem"_s,
                                                            u"org.kde.StatusNotifierItem"_s, u"Activate"_s);
        click.setArguments({x, y});
        // The pending reply is dropped, so the worker thread does not wait and an item that
        // rejects the click goes unnoticed here.
        QDBusConnection(ConnectionName).asyncCall(click);
    }

    Q_INVOKABLE void close()
    {
        QDBusConnection bus(ConnectionName);
        bus.unregisterService(u"org.kde.StatusNotifierWatcher"_s);
        bus.unregisterObject(u"/StatusNotifierWatcher"_s);
        // The local handle still refers to the connection, which therefore ends when this function
        // returns.
        QDBusConnection::disconnectFromBus(ConnectionName);
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service)
    {
        {
            // The lock is released before the signal goes out: a directly connected slot that
            // called items() would otherwise deadlock, as QMutex is not recursive.
            const QMutexLocker lock(&m_owner.m_mutex);
            m_owner.m_items.append(service);
        }
        Q_EMIT StatusNotifierItemRegistered(service);
    }
    // Accepted and ignored, since a host is reported as registered from the start.
    void RegisterStatusNotifierHost(const QString&) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    FakeStatusNotifierWatcher& m_owner;
};

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher()
{
    // The thread must be running before the blocking call below, which waits for its event loop to
    // run serve().
    m_thread.start();
    // Has no parent, because Qt refuses to move an object with a parent to another thread; the
    // destructor deletes it.
    m_service = new Service(*this);
    m_service->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_service, [this] { return m_service->serve(); }, Qt::BlockingQueuedConnection, &m_serving);
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    // close() needs the event loop, so it runs before quit(). Being queued, it also comes after
    // any click still pending, whose lambda uses this object.
    QMetaObject::invokeMethod(m_service, [this] { m_service->close(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    // Its thread has ended: nothing can reach it any more.
    delete m_service;
}

QStringList FakeStatusNotifierWatcher::items() const
{
    const QMutexLocker lock(&m_mutex);
    return m_items;
}

void FakeStatusNotifierWatcher::activateFirstItem(int x, int y)
{
    const QStringList registered = items();
    if (registered.isEmpty())
        return;
    // The service lives in another thread, so this is queued and returns before the click is sent;
    // tests have to wait for its effect.
    QMetaObject::invokeMethod(m_service, [this, item = registered.first(), x, y] { m_service->activate(item, x, y); });
}

#include "FakeStatusNotifierWatcher.moc"
