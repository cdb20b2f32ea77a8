// A posted alert as a screen reader hears of it on the accessibility bus: an object of the alert
// role, named with the text, that says it is showing. On the headless desktop's X server, where
// Qt's bridge carries this process's objects to the bus once the desktop says a screen reader runs.
#include "shell/MacScreenReaderAlert.h"

#include "support/AtSpiClient.h"
#include "support/FakeScreenReaderStatus.h"
#include "support/WaitUntil.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString Showing = u"object:state-changed:showing"_s;

class MacScreenReaderAlertOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb"_L1)
            GTEST_SKIP() << "needs a real X server: run through scripts/headless with CORVANE_TEST_QPA=xcb";
        ASSERT_TRUE(client.isConnected()) << client.problem().toStdString();
        ASSERT_TRUE(client.setScreenReaderEnabled(true));
        ASSERT_TRUE(client.listen(Showing));
        // The bridge turns on and hears of the listener in its own time: a probe that says it is
        // showing, again and again, tells when it has, and which of the bus's applications is
        // this process.
        QWidget probe;
        probe.setAccessibleName(ProbeName);
        const auto probeHeard = [&] {
            for (const AtSpiEvent& event : client.events()) {
                if (event.name == probe.accessibleName())
                    ownService = event.source.service;
            }
            return !ownService.isEmpty();
        };
        ASSERT_TRUE(waitUntil([&] {
            QAccessibleEvent shown(&probe, QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&shown);
            return spinUntil(probeHeard, 200ms);
        })) << "this process's objects never reached the accessibility bus";
        client.clearEvents();
    }

    // The events from this process but the probe's, which may still be on their way: other
    // applications on the desktop may send some as well.
    QList<AtSpiEvent> ownEvents() const
    {
        QList<AtSpiEvent> own = client.events();
        own.removeIf([&](const AtSpiEvent& event) { return event.source.service != ownService || event.name == ProbeName; });
        return own;
    }

    static inline const QString ProbeName = u"alert test probe"_s;

    AtSpiClient client;
    QString ownService;
    FakeScreenReaderStatus screenReader;
    MacScreenReaderAlert alert{u"test-announcement"_s};
};

TEST_F(MacScreenReaderAlertOnX11, onX11EachPostReachesTheBusAsAShowingAlertWithItsText)
{
    screenReader.setRunning(true);
    for (const QString& text : {u"Speaker: Pixel."_s, u"Speaker: Mac."_s}) {
        SCOPED_TRACE(text.toStdString());
        client.clearEvents();
        ASSERT_TRUE(alert.post(&screenReader, text));
        ASSERT_TRUE(waitUntil([&] { return !ownEvents().isEmpty(); }));
        spinUntil([] { return false; }, 300ms);  // room for a second one, which must not come
        const QList<AtSpiEvent> events = ownEvents();
        ASSERT_EQ(events.size(), 1);
        const AtSpiEvent& event = events.constFirst();
        EXPECT_EQ(event.type, Showing);
        EXPECT_EQ(event.detail1, 1);
        EXPECT_EQ(event.role, AtSpiRole::alert) << "role number " << int(event.role);
        EXPECT_EQ(event.name, text);
    }
}

TEST_F(MacScreenReaderAlertOnX11, onX11NothingReachesTheBusWhileNoScreenReaderRuns)
{
    EXPECT_FALSE(alert.post(&screenReader, u"Speaker: Pixel."_s));
    EXPECT_FALSE(spinUntil([&] { return !ownEvents().isEmpty(); }, 1s));
    // The same alert is heard once a screen reader runs: the bus was listening all along.
    screenReader.setRunning(true);
    EXPECT_TRUE(alert.post(&screenReader, u"Speaker: Pixel."_s));
    ASSERT_TRUE(waitUntil([&] { return !ownEvents().isEmpty(); }));
    EXPECT_EQ(ownEvents().constFirst().name, u"Speaker: Pixel."_s);
}

}  // namespace
