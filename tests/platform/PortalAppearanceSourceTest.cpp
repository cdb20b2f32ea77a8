#include "platform/PortalAppearanceSource.h"

#include "support/WaitUntil.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString PortalPath = u"/org/freedesktop/portal/desktop"_s;
const QString SettingsInterface = u"org.freedesktop.portal.Settings"_s;
const QString Appearance = u"org.freedesktop.appearance"_s;
const QString GnomeInterface = u"org.gnome.desktop.interface"_s;

// The settings portal on its own bus connection, answering from a table.
class FakePortal final : public QDBusVirtualObject {
public:
    std::map<std::pair<QString, QString>, QVariant> settings;
    bool answers = true;
    bool knowsReadOne = true;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != SettingsInterface || !answers)
            return true;  // a portal that never answers
        if (message.member() == u"ReadOne" && !knowsReadOne) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, u"no ReadOne"_s));
            return true;
        }
        const auto found = settings.find({message.arguments().value(0).toString(), message.arguments().value(1).toString()});
        if (found == settings.end()) {
            connection.send(message.createErrorReply(u"org.freedesktop.portal.Error.NotFound"_s, u"not found"_s));
            return true;
        }
        QVariant value = QVariant::fromValue(QDBusVariant(found->second));
        if (message.member() == u"Read")
            value = QVariant::fromValue(QDBusVariant(value));
        connection.send(message.createReply(value));
        return true;
    }
};

class PortalAppearanceSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        m_portalBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-portal"_s));
        ASSERT_TRUE(m_portalBus->registerVirtualObject(PortalPath, &m_portal));
    }

    void TearDown() override
    {
        if (m_portalBus) {
            m_portalBus->unregisterObject(PortalPath);
            QDBusConnection::disconnectFromBus(u"fake-portal"_s);
        }
        QApplication::setPalette(QPalette());
    }

    // The portal answers at once, but a busy machine may take seconds to pass the answer on.
    std::unique_ptr<PortalAppearanceSource> makeSource(std::chrono::milliseconds timeout = 30s)
    {
        return std::make_unique<PortalAppearanceSource>(QDBusConnection::sessionBus(), m_portalBus->baseService(),
                                                        timeout);
    }

    void emitSetting(const QString& nameSpace, const QString& key, const QVariant& value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(PortalPath, SettingsInterface, u"SettingChanged"_s);
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        m_portalBus->send(signal);
    }

    static bool settles(const PortalAppearanceSource& source, const SystemAppearance& expected)
    {
        return waitUntil([&] { return source.current() == expected; });
    }

    static void useDarkPalette()
    {
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
        QApplication::setPalette(dark);
    }

    FakePortal m_portal;
    std::unique_ptr<QDBusConnection> m_portalBus;
};

}  // namespace

TEST_F(PortalAppearanceSourceTest, thePortalDecidesSchemeContrastAndMotion)
{
    m_portal.settings = {{{Appearance, u"color-scheme"_s}, QVariant(1u)},
                         {{Appearance, u"contrast"_s}, QVariant(1u)},
                         {{GnomeInterface, u"enable-animations"_s}, QVariant(false)}};
    const auto source = makeSource();
    QSignalSpy changed(source.get(), &AppearanceSource::changed);
    EXPECT_TRUE(settles(*source, {ColourScheme::dark, true, true, false}));
    EXPECT_GE(changed.count(), 1);
}

TEST_F(PortalAppearanceSourceTest, aLightPreferenceBeatsADarkPalette)
{
    useDarkPalette();
    m_portal.settings = {{{Appearance, u"color-scheme"_s}, QVariant(2u)}};
    const auto source = makeSource();
    EXPECT_EQ(source->current().colourScheme, ColourScheme::dark) << "the palette until the portal answers";
    EXPECT_TRUE(settles(*source, {ColourScheme::light, false, false, false}));
}

TEST_F(PortalAppearanceSourceTest, withoutAPreferenceThePaletteDecides)
{
    m_portal.settings = {{{Appearance, u"color-scheme"_s}, QVariant(0u)},
                         {{GnomeInterface, u"enable-animations"_s}, QVariant(true)}};
    const auto source = makeSource();
    QSignalSpy answered(source.get(), &AppearanceSource::changed);
    QTest::qWait(200);
    EXPECT_EQ(source->current(), SystemAppearance{});
    useDarkPalette();
    EXPECT_EQ(source->current().colourScheme, ColourScheme::dark);
    EXPECT_EQ(answered.count(), 1);
}

TEST_F(PortalAppearanceSourceTest, anOlderPortalIsReadThroughRead)
{
    m_portal.knowsReadOne = false;
    m_portal.settings = {{{Appearance, u"color-scheme"_s}, QVariant(1u)}, {{Appearance, u"contrast"_s}, QVariant(1u)}};
    const auto source = makeSource();
    EXPECT_TRUE(settles(*source, {ColourScheme::dark, true, false, false}));
}

TEST_F(PortalAppearanceSourceTest, aSilentPortalTimesOutAndThePaletteStays)
{
    m_portal.answers = false;
    useDarkPalette();
    const auto source = makeSource(100ms);
    QSignalSpy changed(source.get(), &AppearanceSource::changed);
    QTest::qWait(400);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(source->current(), (SystemAppearance{ColourScheme::dark, false, false, false}));
}

TEST_F(PortalAppearanceSourceTest, changedSettingsArePickedUp)
{
    useDarkPalette();
    m_portal.settings = {{{Appearance, u"color-scheme"_s}, QVariant(2u)}};
    const auto source = makeSource();
    ASSERT_TRUE(settles(*source, SystemAppearance{})) << "the portal's first answer";
    QApplication::setPalette(QPalette());
    emitSetting(Appearance, u"color-scheme"_s, QVariant(1u));
    EXPECT_TRUE(settles(*source, {ColourScheme::dark, false, false, false}));
    emitSetting(Appearance, u"contrast"_s, QVariant(1u));
    EXPECT_TRUE(settles(*source, {ColourScheme::dark, true, false, false}));
    emitSetting(u"org.example"_s, u"color-scheme"_s, QVariant(2u));
    emitSetting(Appearance, u"color-scheme"_s, QVariant(u"dark"_s));
    EXPECT_TRUE(settles(*source, {ColourScheme::light, true, false, false})) << "an unreadable value states no preference";
}

TEST(PortalAppearanceSource, withoutABusThePaletteDecides)
{
    const PortalAppearanceSource source(QDBusConnection(u"no-such-connection"_s));
    EXPECT_EQ(source.current(), SystemAppearance{});
}
