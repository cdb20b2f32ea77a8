#pragma once

#include "speaker/MacHeadingIcons.h"
#include "speaker/MacPortraitCue.h"
#include "speaker/MacStripStatus.h"
#include "talk/MacTalkPhase.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class MacGlowVisualModel;

// What the strip's face does when tapped: start talking, stop the recording, or open the panel
// while a capture is under way.
struct MacStripTalk {
    enum class Action { talk, stop, open };

    Action action = Action::open;
    QString title;
    bool enabled = true;

    friend bool operator==(const MacStripTalk&, const MacStripTalk&) = default;

    // Idle or after a notice the face talks when talk can start (else it is disabled); recording
    // it stops once the microphone is open and opens the panel before; any other phase opens it.
    // Titles from the "MacStrip" table.
    static MacStripTalk make(MacTalkPhase phase, bool micOpen, bool canTalk);
};

// The five things the strip's controls do.
struct MacStripActions {
    std::function<void()> talk = [] {};
    std::function<void()> mute = [] {};
    std::function<void()> skip = [] {};
    std::function<void()> expand = [] {};
    std::function<void()> pin = [] {};
};

// Everything the strip shows at one moment, as a plain value: the live view builds one on every
// evaluation and the content view applies what differs from the last. The theme, the glass level
// and low-resource mode are not carried: the content view reads them from its environment.
struct MacStripContent {
    MacStripStatus status;
    MacStripTalk talk;
    bool muted = false;
    bool canMute = false;
    bool canSkip = false;
    MacPortraitCue cue;
    // The still face's moment: its clock, its eye level and the uptime that judges the cue.
    double elapsed = 0;
    bool moving = true;
    double playbackEyes = 0;
    // Levels of the fixed light drawn when no glow model is given.
    QList<double> pools;
    bool hovering = false;
    bool key = false;
    double now = 0;
    bool pinned = false;
    // The skip button's help while this computer's output has a problem.
    std::optional<QString> skipUnavailable;
    MacStripActions actions;
    // The grip moves the window.
    bool interactiveGrip = true;
    // None: the still face; otherwise the moving portrait, on screen when true.
    std::optional<bool> liveClockVisible;
    QPointer<MacGlowVisualModel> glowVisuals;
    bool glowEnabled = false;
    std::optional<MacHeadingIcons> icons;
    // A mute or skip notice, or a problem with this computer's output, is posted.
    bool hasOutputNotice = false;
    std::optional<QString> shortcutBadge;
    std::optional<QString> shortcutSpoken;
    // Carried for the surfaces that name the voice; the strip draws no voice name.
    std::optional<QString> voiceName;

    // The model brand's icon shows: no output notice, neither listening nor a problem, a brand.
    bool showsModelIcon() const;
    // The line's text: the title, or the label while the title is empty.
    QString lineText() const;
    // The line's help: the title, with " · " and the detail when there is one.
    QString lineHelp() const;
    // Mute and skip fade while pinned with the pointer elsewhere.
    qreal playbackOpacity() const;
    // The face's accessibility hint and help.
    QString faceHint() const;
    QString faceHelp() const;
    // The expanding status button's accessibility label: "label. title".
    QString openLabel() const;

    static constexpr qreal FadedOpacity = 0.36;
};
