#pragma once

#include "live/MacHubModel.h"

#include "hub/HubReads.h"
#include "hub/HubRecordReads.h"

#include "platform/AsyncTask.h"
#include "platform/SignalWait.h"
#include "platform/UserDefaults.h"
#include "support/FakeUserServiceProbe.h"
#include "support/ManualClock.h"
#include "support/TaskRunner.h"
#include "support/TestHub.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

// A pairing store kept in memory, standing in for the keychain through the model's store seam.
struct FakePairingStore {
    std::optional<Pairing> stored;
    bool unusableStored = false;  // something is stored that does not load
    std::optional<int> unreadable;  // loading fails with this keychain status
    QList<Pairing> saved;
    int clears = 0;
    bool failClear = false;
    // While set, each save and clear waits for releaseWrites() before it takes effect, as a slow
    // keychain would.
    bool holdWrites = false;
    int writesWaiting = 0;
    TaskNotifier writeGate;

    void releaseWrites()
    {
        holdWrites = false;
        Q_EMIT writeGate.finished();
    }
    static QCoro::Task<> waitIfHeld(FakePairingStore* store)
    {
        if (!store->holdWrites)
            co_return;
        ++store->writesWaiting;
        co_await SignalWait(&store->writeGate, &TaskNotifier::finished, CancelToken());
        --store->writesWaiting;
    }

    static QCoro::Task<std::optional<Pairing>> loadFrom(FakePairingStore* store)
    {
        if (store->unreadable)
            throw KeychainError(*store->unreadable);
        std::optional<Pairing> stored = store->stored;  // a task's promise moves from what it returns
        co_return stored;
    }
    static QCoro::Task<bool> existsIn(FakePairingStore* store)
    {
        co_return store->stored.has_value() || store->unusableStored;
    }
    static QCoro::Task<> saveTo(FakePairingStore* store, Pairing pairing)
    {
        co_await waitIfHeld(store);
        store->saved.append(pairing);
        store->stored = pairing;
        co_return;
    }
    static QCoro::Task<> clearIn(FakePairingStore* store)
    {
        co_await waitIfHeld(store);
        ++store->clears;
        if (store->failClear)
            throw std::runtime_error("keychain locked");
        store->stored.reset();
        co_return;
    }

    MacHubPairingStore operations()
    {
        MacHubPairingStore ops;
        ops.load = [this] { return loadFrom(this); };
        ops.savedPairingExists = [this] { return existsIn(this); };
        ops.save = [this](Pairing pairing) { return saveTo(this, pairing); };
        ops.saveBootstrap = ops.save;
        ops.clear = [this] { return clearIn(this); };
        return ops;
    }
};

// A hub state reply with the given speaker.
inline QJsonObject stateJson(const QString& speaker = QStringLiteral("mac"))
{
    return QJsonObject{{QStringLiteral("speaker"), speaker}, {QStringLiteral("muted"), false},
                       {QStringLiteral("devices"), QJsonArray()}};
}

inline QJsonObject sessionsJson(const QString& thread = QStringLiteral("t1"))
{
    const QJsonObject card{{QStringLiteral("origin"), QStringLiteral("mac")},
                           {QStringLiteral("thread"), thread},
                           {QStringLiteral("label"), QStringLiteral("Fix the build")}};
    return QJsonObject{{QStringLiteral("sessions"), QJsonArray{card}}};
}

// One model wired to a local test hub, a fake store, a manual clock and a fake service manager,
// driven the way the application drives it.
class MacHubModelFixture : public ::testing::Test {
protected:
    MacHubModelFixture()
        : defaults(folder.filePath(QStringLiteral("defaults.ini"))),
          probe(std::make_shared<FakeUserServiceProbe>())
    {
        hub.on("GET", QStringLiteral("/v1/state")).reply(HubReply::json(stateJson()));
        hub.on("GET", QStringLiteral("/v1/sessions")).reply(HubReply::json(sessionsJson()));
        hub.on("GET", QStringLiteral("/v1/events")).reply(HubReply::eventStream());
        probe->answer(QStringLiteral("corvane-relay.service"), {UnitActiveState::Outcome::Answered, QStringLiteral("active")});
        probe->answer(QStringLiteral("corvane-speaker.service"), {UnitActiveState::Outcome::Answered, QStringLiteral("inactive")});
    }

    MacHubModel& makeModel(bool confirmOnLaunch = false, QStringList bootstrapFiles = {})
    {
        MacHubModel::Services services;
        services.store = store.operations();
        services.bootstrapFiles = std::move(bootstrapFiles);
        services.defaults = &defaults;
        services.clock = &clock;
        services.sleeper = &clock;
        services.serviceProbe = probe;
        services.confirmStoredPairingOnLaunch = confirmOnLaunch;
        model = std::make_unique<MacHubModel>(std::move(services));
        return *model;
    }

    Pairing hubPairing(const QString& token = QStringLiteral("token-1")) const
    {
        return Pairing(hub.baseUrl().toString(), token);
    }

    // Starts a model whose store holds a pairing to the test hub and waits for its first refresh.
    MacHubModel& startPaired()
    {
        store.stored = hubPairing();
        MacHubModel& started = makeModel();
        runTask(started.start());
        EXPECT_TRUE(TestHub::spinUntil([&] { return !started.sessions().isEmpty(); }));
        return started;
    }

    qsizetype stateRequests() const { return hub.requests("GET", QStringLiteral("/v1/state")).size(); }

    void advance(double seconds) { runTask(clock.advance(Sleeper::Seconds(seconds))); }
    // How many state requests the hub poll makes while the clock moves on by `seconds`.
    qsizetype refreshesAfter(double seconds)
    {
        const qsizetype before = stateRequests();
        advance(seconds);
        EXPECT_TRUE(settle(2));
        return stateRequests() - before;
    }
    // Waits until that many of the model's loops sleep again, their work since waking done.
    bool settle(int sleepers) { return TestHub::spinUntil([&] { return clock.sleeping() == sleepers; }); }

    // Runs a guarded sessions call whose reply the hub holds until `change` has run, and gives
    // what the call threw (null when it gave its result). The held route must be scripted.
    std::exception_ptr failureOfCallAcross(bool keepResultIfCancelled, const std::function<QCoro::Task<>()>& change)
    {
        struct Ending {
            std::exception_ptr failure;  // a task's value cannot be an exception_ptr itself
        };
        return runTask([&]() -> QCoro::Task<Ending> {
            PairedOperation<QList<SessionCard>> sessions = [](HubClient client, CancelToken token) {
                return HubRecordReads::sessions(client, token);
            };
            QCoro::Task<QList<SessionCard>> call =
                model->withPairedClient(*model->client(), keepResultIfCancelled, CancelToken(), sessions);
            hub.waitForHeld(1);
            hub.on("GET", QStringLiteral("/v1/sessions")).reply(HubReply::json(sessionsJson()));
        hub.on("GET", QStringLiteral("/v1/events")).reply(HubReply::eventStream());
            co_await change();
            hub.releaseHeld();
            std::exception_ptr failure;
            try {
                co_await std::move(call);
            } catch (...) {
                failure = std::current_exception();
            }
            co_return Ending{failure};
        }).failure;
    }

    static bool isCancellation(std::exception_ptr failure)
    {
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const CancellationError&) {
            return true;
        } catch (...) {
        }
        return false;
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    ManualClock clock;
    std::shared_ptr<FakeUserServiceProbe> probe;
    FakePairingStore store;
    TestHub hub;
    std::unique_ptr<MacHubModel> model;
};
