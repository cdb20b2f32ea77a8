#pragma once

#include "platform/UserDefaults.h"
#include "shell/CorvaneMacApp/MacAppDelegate.h"
#include "support/FakeAppearanceSource.h"
#include "support/FakeInputShape.h"
#include "support/FakeKeychain.h"
#include "support/FakeStatusItem.h"
#include "support/FakeUserServiceProbe.h"
#include "support/ManualClock.h"

#include <QTemporaryDir>

#include <memory>

// The fakes of the platform a delegate runs on in tests: keychain, tray, clock, defaults in a
// temporary folder, appearance, service manager and input shape.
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
        return services;
    }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    ManualClock clock;
    FakeKeychain keychain;
    FakeStatusItem statusItem;
    FakeAppearanceSource appearanceSource;
    FakeInputShape inputShape;
    std::shared_ptr<FakeUserServiceProbe> probe = std::make_shared<FakeUserServiceProbe>();
};
