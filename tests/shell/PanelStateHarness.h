/*
 * Builds a panel state that tests can drive without a window, a microphone or real time: they set
 * the fields, move the clock, call the state and compare the recorded calls.
 */
#pragma once

#include "shell/MacPanelState.h"
#include "support/ManualClock.h"

#include <QStringList>

#include <optional>

// A panel state on a manual clock whose callbacks answer from plain fields and record, in order,
// the name of every action callback the model calls.
struct PanelStateHarness {
    // The callbacks capture this, so a harness must stay where it was built; a copy would still
    // answer from the first one.
    PanelStateHarness()
    {
        const auto record = [this](const char* name) {
            return [this, name] { calls.append(QString::fromLatin1(name)); };
        };
        MacPanelStateHooks hooks;
        hooks.raise = record("raise");
        hooks.raisePassively = record("raisePassively");
        hooks.hide = record("hide");
        hooks.terminate = record("terminate");
        hooks.pauseReview = record("pauseReview");
        hooks.cancelTalk = record("cancelTalk");
        // Read when called, not when installed, so a test can change the field at any time.
        hooks.talkProtected = [this] { return talkProtected; };
        hooks.micFlowActive = [this] { return micFlowActive; };
        hooks.pairingSnapshot = [this] { return pairing; };
        hooks.canCommit = [this] { return canCommit; };
        hooks.confirmationInput = [this] { return input; };
        hooks.doubleClickInterval = [this] { return doubleClickInterval; };
        state.install(std::move(hooks));
        state.setStopPairing(this, record("stopPairing"));
    }

    // Declared before state, whose initialiser uses it for both clock arguments.
    ManualClock clock;
    MacPanelState state{MacPanelPage::home, clock, clock};
    QStringList calls;

    bool talkProtected = false;
    bool micFlowActive = false;
    bool canCommit = true;
    std::optional<Pairing> pairing;
    MacPanelState::ConfirmationInput input = MacPanelState::ConfirmationInput::nonPointer();
    double doubleClickInterval = 0.4;
};
