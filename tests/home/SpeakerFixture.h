#pragma once

#include "design/MacAppearancePreferences.h"
#include "design/MacEnvironmentKeys.h"
#include "live/MacHubModelHarness.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "support/FakeScreenReaderStatus.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

// A hub device as the hub sends it; `online` absent leaves the key out.
inline QJsonObject speakerDevice(const QString& id, const QString& name, const QString& platform,
                                 std::optional<bool> online = true, const QString& form = {})
{
    QJsonObject device{{u"id"_s, id}, {u"name"_s, name}};
    if (!platform.isEmpty())
        device.insert(u"platform"_s, platform);
    if (online)
        device.insert(u"online"_s, *online);
    if (!form.isEmpty())
        device.insert(u"form"_s, form);
    return device;
}

// A hub model paired with the local test hub, and a host widget that provides what a panel
// provides: the panel state (on the home page, visible), the appearance settings, a fake screen
// reader, the glass level, the theme and the UI scale. The hub's state names `devices`; "desk" is
// this Linux computer, "studio" the selected speaker.
class SpeakerFixture : public MacHubModelFixture {
protected:
    SpeakerFixture()
    {
        hub.on("GET", u"/v1/state"_s).reply(HubReply::json(speakerState(u"studio"_s, fourDevices())));
        host.resize(360, 420);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        using namespace MacEnvironment;
        write<MacPanelStateKey>(&host, QPointer(&panel));
        write<MacAppearancePreferencesKey>(&host, QPointer(&appearance));
        write<MacScreenReaderKey>(&host, QPointer<const ScreenReaderStatus>(&screenReader));
        write<MacLowResourceKey>(&host, true);
        panel.reset(MacPanelPage::home);
        panel.setVisible(true);
    }

    static QJsonArray fourDevices()
    {
        return QJsonArray{speakerDevice(u"studio"_s, u"Studio"_s, u"windows"_s, true, u"desktop"_s),
                          speakerDevice(u"desk"_s, u"Desk"_s, u"linux"_s),
                          speakerDevice(u"phone"_s, u"Phone"_s, u"ios"_s, false),
                          speakerDevice(u"attic"_s, u"Attic"_s, u"ios"_s, std::nullopt)};
    }

    static QJsonArray sixDevices()
    {
        QJsonArray devices = fourDevices();
        devices.append(speakerDevice(u"kitchen"_s, u"Kitchen"_s, u"ios"_s));
        devices.append(speakerDevice(u"garage"_s, u"Garage"_s, u"ios"_s));
        return devices;
    }

    static QJsonObject speakerState(const QString& speaker, const QJsonArray& devices, bool muted = false)
    {
        QJsonObject state = stateJson(speaker);
        state[u"you"_s] = u"desk"_s;
        state[u"muted"_s] = muted;
        state[u"devices"_s] = devices;
        return state;
    }

    // The hub model, paired and holding the first state.
    MacHubModel& paired()
    {
        MacHubModel& started = startPaired();
        EXPECT_TRUE(TestHub::spinUntil([&] { return started.state().has_value() && started.reachable(); }));
        return started;
    }

    // Applies a state as a fresh snapshot of the hub would.
    void acceptHubState(const QJsonObject& json) { model->acceptState(HubState::decode(json), model->takeStateTicket()); }

    // Shows the host as the active window with keyboard focus on a control beside the views, as
    // on the home page, where focus rests on the speaker section's button.
    void showActive()
    {
        auto* elsewhere = new QWidget;
        elsewhere->setObjectName(u"elsewhere"_s);
        elsewhere->setFocusPolicy(Qt::StrongFocus);
        host.layout()->addWidget(elsewhere);
        host.show();
        host.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
        elsewhere->setFocus(Qt::OtherFocusReason);
    }

    // A session card of this computer's thread t1, so that a line of it can be attributed.
    void knowTheThread()
    {
        const QJsonObject card{{u"origin"_s, u"desk"_s}, {u"thread"_s, u"t1"_s}, {u"label"_s, u"Fix the build"_s},
                               {u"agent"_s, u"claude"_s}, {u"route"_s, u"r1"_s}, {u"online"_s, true}};
        hub.on("GET", u"/v1/sessions"_s).reply(HubReply::json(QJsonObject{{u"sessions"_s, QJsonArray{card}}}));
        runTask(model->refreshSessions());
    }

    // A line of that thread by claude, played on `device`.
    static Line threadLine(const QString& device)
    {
        Line made;
        made.id = u"spoken"_s;
        made.at = u"2026-01-01T10:00:00Z"_s;
        made.text = u"Tests pass now."_s;
        made.device = device;
        made.origin = u"desk"_s;
        made.threadID = u"t1"_s;
        made.agent = u"claude"_s;
        made.project = u"corvane"_s;
        return made;
    }

    void setScale(double scale) { MacEnvironment::write<MacUIScaleKey>(&host, scale); }
    void setGlass(MacGlassLevel level) { MacEnvironment::write<MacGlassKey>(&host, level); }

    qsizetype speakerPosts() const { return hub.requests("POST", u"/v1/speaker"_s).size(); }

    ManualClock panelClock;
    MacPanelState panel{MacPanelPage::home, panelClock, panelClock};
    MacAppearancePreferences appearance{defaults};
    FakeScreenReaderStatus screenReader;
    QWidget host;
};
