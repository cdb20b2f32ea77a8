#pragma once

#include "shell/MacPanelState.h"

#include <QString>

class Clock;
class MacAttentionModel;
class MacHubModel;
class MacPushToTalk;
class MacSettingsEdits;
class MacThreadsModel;
class Pasteboard;
class Sleeper;
class QWidget;

// The page views of the panel, one per page of the stack.
namespace PanelPages {

// What the root hands to the pages.
struct Models {
    MacHubModel& hub;
    MacPushToTalk& talk;
    MacThreadsModel& threads;
    MacAttentionModel& attention;
    // The thread page's clock, and the sleeper of its polling.
    const Clock& clock;
    Sleeper& sleeper;
    // The settings page's staged edits, kept while settings is on the stack.
    MacSettingsEdits* settingsEdits = nullptr;
    bool settingsShowsVoices = false;
    bool settingsShowsDesign = false;
    Pasteboard* pasteboard = nullptr;
};

// A new view of `page`, told which page it renders; none for the thread page while no thread
// model is selected.
QWidget* make(MacPanelPage page, const Models& models, QWidget* parent);

// What else, beside the stack entry, makes a page view a new one: the selected thread of the
// thread page (its origin, U+001F, its thread); empty for every other page.
QString identity(MacPanelPage page, const MacThreadsModel& threads);

}  // namespace PanelPages
