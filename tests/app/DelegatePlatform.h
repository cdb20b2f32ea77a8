#pragma once

#include "app/MacAppDelegate.h"
#include "platform/UserDefaults.h"
#include "support/FakeAppearanceSource.h"
#include "support/FakeInputShape.h"
#include "support/FakeKeychain.h"
#include "support/FakeModifierKeyMonitor.h"
#include "support/FakeStatusItem.h"
#include "support/FakeUpdateFeed.h"
#include "support/FakeUserServiceProbe.h"
#include "support/ManualClock.h"
#include "support/TestHub.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

// The fakes of the platform a delegate runs on in tests: keychain, tray, clock, defaults in a
// temporary folder, appearance, service manager, input shape, the talk shortcut's keyboard and the
// update feed.
struct DelegatePlatform {
    MacAppDelegate::Services services()
    {
        MacAppDelegate::Services services;
        services.keychain = &keychain;
        services.statusItem = &statusItem;
        services.clock = &clock;
        services.sleeper = &clock;
        services.defaults = &defaults;
        services.appearanceSource = &appearanceSource;
        services.serviceProbe = probe;
        services.inputShape = &inputShape;
        services.updateFetcher = updateFeed.fetcher();
        services.bundleRoot = folder.path();
        services.makeModifierKeyMonitor = [this] {
            auto made = std::make_unique<FakeModifierKeyMonitor>();
            keyboard = made.get();
            return made;
        };
        return services;
    }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    // The installed version the update check compares with.
    bool manifestWritten = [this] {
        QFile manifest(folder.filePath(QStringLiteral("manifest.json")));
        return manifest.open(QIODevice::WriteOnly) && manifest.write(R"({"version":"0.1.0","build":"1"})") > 0;
    }();
    ManualClock clock;
    FakeKeychain keychain;
    FakeStatusItem statusItem;
    FakeAppearanceSource appearanceSource;
    FakeInputShape inputShape;
    std::shared_ptr<FakeUserServiceProbe> probe = std::make_shared<FakeUserServiceProbe>();
    FakeUpdateFeed updateFeed;
    // The keyboard the talk shortcut last got, once made.
    FakeModifierKeyMonitor* keyboard = nullptr;
};

// The hub state a delegate's test hub reports unless a test scripts another.
inline QJsonObject delegateHubState()
{
    QJsonObject state;
    state.insert(QStringLiteral("speaker"), QStringLiteral("mac"));
    state.insert(QStringLiteral("muted"), false);
    state.insert(QStringLiteral("devices"), QJsonArray());
    return state;
}

// A hub a paired delegate can start on: that state, no sessions and an open event stream.
inline void serveDelegateHub(TestHub& hub)
{
    hub.on("GET", QStringLiteral("/v1/state")).reply(HubReply::json(delegateHubState()));
    hub.on("GET", QStringLiteral("/v1/sessions")).reply(HubReply::json(QJsonObject{{QStringLiteral("sessions"), QJsonArray()}}));
    hub.on("GET", QStringLiteral("/v1/events")).reply(HubReply::eventStream());
}
