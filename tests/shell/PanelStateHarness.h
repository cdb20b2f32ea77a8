#pragma once

#include "shell/MacPanelState.h"
#include "support/ManualClock.h"

#include <QStringList>

#include <optional>

// A panel state on a manual clock whose callbacks answer from plain fields and record, in order,
// the name of every action callback the model calls.
struct PanelStateHarness {
    PanelStateHarness()
    {
        const auto record = [this](const char* name) {
            return [this, name] { calls.append(QString::fromLatin1(name)); };
        };
        state.raise = record("raise");
        state.raisePassively = record("raisePassively");
        state.hide = record("hide");
        state.terminate = record("terminate");
        state.pauseReview = record("pauseReview");
        state.cancelTalk = record("cancelTalk");
        state.stopPairing = record("stopPairing");
        state.talkProtected = [this] { return talkProtected; };
        state.micFlowActive = [this] { return micFlowActive; };
        state.pairingSnapshot = [this] { return pairing; };
        state.canCommit = [this] { return canCommit; };
        state.confirmationInput = [this] { return input; };
        state.doubleClickInterval = [this] { return doubleClickInterval; };
    }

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
