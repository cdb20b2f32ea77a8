#include "platform/A11yScreenReaderStatus.h"

#include "support/WaitUntil.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString StatusPath = u"/org/a11y/bus"_s;

// The accessibility bus service's status object on a connection of its own.
class FakeA11yStatus final : public QDBusVirtualObject {
public:
    QVariant enabled = false;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == u"Get" && message.arguments().value(1).toString() == u"ScreenReaderEnabled")
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(enabled))));
        else
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        return true;
    }
};

class A11yScreenReaderStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-a11y"_s));
        ASSERT_TRUE(m_bus->registerVirtualObject(StatusPath, &status));
    }

    void TearDown() override
    {
        if (m_bus) {
            m_bus->unregisterObject(StatusPath);
            m_bus.reset();
            QDBusConnection::disconnectFromBus(u"fake-a11y"_s);
        }
    }

    std::unique_ptr<A11yScreenReaderStatus> makeStatus(QString service = {})
    {
        return std::make_unique<A11yScreenReaderStatus>(QDBusConnection::sessionBus(),
                                                        service.isEmpty() ? m_bus->baseService() : service, 2s);
    }

    void sendChange(const QVariant& value)
    {
        auto signal = QDBusMessage::createSignal(StatusPath, u"org.freedesktop.DBus.Properties"_s,
                                                 u"PropertiesChanged"_s);
        signal << u"org.a11y.Status"_s << QVariantMap{{u"ScreenReaderEnabled"_s, value}} << QStringList();
        m_bus->send(signal);
    }

    FakeA11yStatus status;
    std::unique_ptr<QDBusConnection> m_bus;
};

}  // namespace

TEST_F(A11yScreenReaderStatusTest, readsTheStateAndFollowsItsChanges)
{
    status.enabled = true;
    const auto reader = makeStatus();
    QSignalSpy changed(reader.get(), &ScreenReaderStatus::runningChanged);
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 1; }));
    EXPECT_TRUE(reader->running());

    sendChange(false);
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 2; }));
    EXPECT_FALSE(reader->running());
    sendChange(u"yes"_s);
    sendChange(true);
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 3; }));
    EXPECT_TRUE(reader->running()) << "a value of the wrong type counts as off and changes nothing";
}

TEST_F(A11yScreenReaderStatusTest, noServiceMeansNoScreenReader)
{
    const auto reader = makeStatus(u"org.example.NoSuchA11yBus"_s);
    QTest::qWait(200);  // bounded: the refusal comes at once
    EXPECT_FALSE(reader->running());
}
