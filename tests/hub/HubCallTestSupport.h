#pragma once

#include "hub/HubClient.h"
#include "hub/HubError.h"
#include "support/TaskRunner.h"
#include "support/TestHub.h"

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>

inline const QString TestToken = QStringLiteral("device-token-1");

// A client of the test hub, on the shared sessions unless given one.
inline HubClient clientOf(const TestHub& hub, std::shared_ptr<HubSession> session = nullptr)
{
    return HubClient(Pairing(hub.baseUrl().toString(), TestToken), std::nullopt, std::move(session));
}

// Runs a hub call to its end and gives the failure of type E it threw; fails the test when it
// returned or threw anything else.
template<typename E, typename T>
std::optional<E> failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
        ADD_FAILURE() << "the call succeeded";
    } catch (const E& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "the call threw " << other.what();
    }
    return std::nullopt;
}

// A hub failure as one comparable line: its kind and its full text.
inline std::string described(const HubError& error)
{
    return std::string(error.what()) + " | " + error.localizedDescription().toStdString();
}
