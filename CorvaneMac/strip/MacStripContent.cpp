/*
 * Works out what the strip's face does when tapped, and the texts, icon choice and opacity the
 * strip draws, from plain values alone. The functions keep no state, so equal content gives equal
 * results.
 */
#include "strip/MacStripContent.h"

#include "platform/StringTable.h"

using namespace Qt::StringLiterals;

namespace {

const char* const StripTable = "MacStrip";

}  // namespace

MacStripTalk MacStripTalk::make(MacTalkPhase phase, bool micOpen, bool canTalk)
{
    switch (phase) {
    case MacTalkPhase::idle:
    case MacTalkPhase::notice:
        // When talk cannot start the action is open, but the face is disabled too, so the title
        // stays "Tap to talk" and a tap does nothing.
        return {canTalk ? Action::talk : Action::open, localized("Tap to talk", StripTable), canTalk};
    case MacTalkPhase::recording:
        if (micOpen)
            return {Action::stop, localized("Stop", StripTable), true};
        break;
    case MacTalkPhase::permission:
    case MacTalkPhase::opening:
    case MacTalkPhase::thinking:
    case MacTalkPhase::choose:
    case MacTalkPhase::sending:
        break;
    }
    return {Action::open, localized("Open", StripTable), true};
}

bool MacStripContent::showsModelIcon() const
{
    using Tone = MacStripStatus::Tone;
    if (hasOutputNotice || status.tone == Tone::listening || status.tone == Tone::problem)
        return false;
    return icons && icons->modelBrand;
}

QString MacStripContent::lineText() const
{
    return status.title.isEmpty() ? status.label : status.title;
}

QString MacStripContent::lineHelp() const
{
    return status.detail.isEmpty() ? status.title : status.title + u" · "_s + status.detail;
}

qreal MacStripContent::playbackOpacity() const
{
    // A pinned strip shows the controls at 0.36 until the pointer enters; an unpinned one shows
    // them at 1.0 either way.
    return pinned && !hovering ? FadedOpacity : 1.0;
}

QString MacStripContent::faceHint() const
{
    return shortcutSpoken ? u"Shortcut: "_s + *shortcutSpoken : u"Tap to record, or hold and release."_s;
}

QString MacStripContent::faceHelp() const
{
    return shortcutBadge ? talk.title + u" ("_s + *shortcutBadge + u')' : talk.title;
}

QString MacStripContent::openLabel() const
{
    return status.label + u". "_s + status.title;
}
