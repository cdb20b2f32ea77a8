#pragma once

#include <QtGlobal>

#include <gtest/gtest.h>

// Whether the session bus offers a Secret Service, running or started on demand.
bool secretServiceOnBus();

// Tests that need a real Secret Service skip when a developer runs them without one, but fail inside
// the test desktop of scripts/headless (which exports CORVANE_DESKTOP_HOME), where one always runs.
#define REQUIRE_SECRET_SERVICE()                                                                          \
    do {                                                                                                  \
        if (!secretServiceOnBus()) {                                                                      \
            if (qEnvironmentVariableIsSet("CORVANE_DESKTOP_HOME"))                                        \
                FAIL() << "The test desktop has no Secret Service on its session bus";                    \
            GTEST_SKIP() << "No Secret Service on the session bus: run the tests through scripts/test";   \
        }                                                                                                 \
    } while (false)
