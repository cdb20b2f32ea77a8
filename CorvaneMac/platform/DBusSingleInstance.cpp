#include "platform/DBusSingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

using namespace Qt::StringLiterals;

// The object the first instance serves; a later start calls its Reopen.
class DBusSingleInstance::Adaptor final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.cvqk93.corvane.mac.Application")

public:
    explicit Adaptor(DBusSingleInstance& owner) : QObject(&owner), m_owner(owner) {}

public Q_SLOTS:
    void Reopen() { Q_EMIT m_owner.reopenRequested(); }

private:
    DBusSingleInstance& m_owner;
};

DBusSingleInstance::DBusSingleInstance(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) {}

DBusSingleInstance::~DBusSingleInstance()
{
    if (!m_registered)
        return;
    m_bus.unregisterService(ServiceName);
    m_bus.unregisterObject(ObjectPath);
}

DBusSingleInstance::Claim DBusSingleInstance::claim(std::chrono::milliseconds wait)
{
    m_problem.clear();
    if (!m_bus.isConnected() || !m_bus.interface()) {
        m_problem = u"no session bus: "_s + m_bus.lastError().message();
        return Claim::unavailable;
    }
    // The object is there before the name, so a start that finds the name can always call it.
    if (!m_bus.registerObject(ObjectPath, new Adaptor(*this), QDBusConnection::ExportAllSlots)) {
        m_problem = u"the bus refused the application's object"_s;
        return Claim::unavailable;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken = m_bus.interface()->registerService(
        ServiceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (taken.isValid() && taken.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_registered = true;
        return Claim::first;
    }
    m_bus.unregisterObject(ObjectPath);
    if (!taken.isValid()) {
        m_problem = u"the bus refused the application's name: "_s + taken.error().message();
        return Claim::unavailable;
    }
    QDBusMessage reopen = QDBusMessage::createMethodCall(ServiceName, ObjectPath, Interface, u"Reopen"_s);
    const QDBusMessage answer = m_bus.call(reopen, QDBus::Block, int(wait.count()));
    if (answer.type() == QDBusMessage::ErrorMessage)
        m_problem = u"the running instance did not answer: "_s + answer.errorMessage();
    return Claim::handedOver;
}

#include "DBusSingleInstance.moc"
