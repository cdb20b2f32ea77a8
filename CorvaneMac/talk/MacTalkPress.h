#pragma once

#include <optional>

// Where a press of the talk key came from.
enum class MacTalkInput { primary, shortcut, stop };

// The talk controller's press bookkeeping. Every instant is in seconds of the controller's
// monotonic clock, never the wall clock. The empty value has no press, no last press and no release.
struct MacTalkPress {
    // The press that is held now.
    struct Down {
        MacTalkInput input = MacTalkInput::primary;
        double instant = 0;
        // The press came while a capture was recording or opening: its release ends the capture
        // whatever its length.
        bool stopsOnTap = false;

        bool operator==(const Down&) const = default;
    };
    // The last release that matched its press.
    struct Release {
        MacTalkInput input = MacTalkInput::primary;
        double instant = 0;

        bool operator==(const Release&) const = default;
    };

    // A starting press this soon after a voice message was delivered or queued is ignored, so the
    // press that sent it cannot open a new capture, seconds.
    static constexpr double PostSendGuardSeconds = 1.0;
    // A press this soon after the last accepted press is ignored, seconds.
    static constexpr double RepressInterval = 0.3;
    // A release this long after its press ends the capture; a shorter one is a tap, seconds.
    static constexpr double HoldThreshold = 0.55;

    std::optional<Down> down;
    std::optional<double> lastDown;
    std::optional<Release> lastRelease;

    // Whether a press at `now` falls inside the guard of `duration` seconds (none at 0 or less)
    // after a voice message sent at `sentAt`; a clock that went back guards nothing.
    static bool insidePostSendGuard(std::optional<double> sentAt, double now, double duration)
    {
        if (!sentAt || duration <= 0)
            return false;
        const double sinceSent = now - *sentAt;
        return sinceSent >= 0 && sinceSent < duration;
    }

    // The last release was of `input` less than the repress interval before `now`: a button's action
    // that follows a pointer click comes right after the release the press's monitor delivered.
    bool justReleased(MacTalkInput input, double now) const
    {
        return lastRelease && lastRelease->input == input && now - lastRelease->instant < RepressInterval;
    }
    // A press at `now` counts: none is held and the last one went down long enough ago.
    bool acceptsPress(double now) const { return !down && !(lastDown && now - *lastDown < RepressInterval); }
    // The release at `now` of the press `held` ends the capture: the press came during the
    // capture, or it was held, not tapped.
    static bool releaseFinishes(const Down& held, double now) { return held.stopsOnTap || now >= held.instant + HoldThreshold; }

    bool operator==(const MacTalkPress&) const = default;
};
