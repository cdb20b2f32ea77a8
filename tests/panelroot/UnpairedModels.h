#pragma once

#include "live/MacHubModel.h"
#include "platform/UserDefaults.h"
#include "shell/PanelStateHarness.h"
#include "support/FakeUserServiceProbe.h"
#include "threads/MacThreadsModel.h"

#include <QTemporaryDir>

#include <memory>

// A recording panel state, a hub model that was never paired (so every hub operation is refused)
// and the threads model over it: the models the header and the thread actions observe.
struct UnpairedModels {
    UnpairedModels()
    {
        MacHubModel::Services services;
        services.defaults = &defaults;
        services.clock = &panel.clock;
        services.sleeper = &panel.clock;
        services.serviceProbe = std::make_shared<FakeUserServiceProbe>();
        hub = std::make_unique<MacHubModel>(std::move(services));
        threads = std::make_unique<MacThreadsModel>(*hub);
    }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    PanelStateHarness panel;
    std::unique_ptr<MacHubModel> hub;
    std::unique_ptr<MacThreadsModel> threads;
};
