#include "panelroot/MacPanelRoot.h"

#include "design/MacAppearancePreferences.h"
#include "design/MacWindowBackdrop.h"
#include "live/MacHubModel.h"
#include "panelroot/MacConfirmationSheet.h"
#include "talk/MacPushToTalk.h"
#include "threads/MacThreadModel.h"
#include "threads/MacThreadsModel.h"

// The panel root's pure rules: what it derives from the settings and the models.

MacPanelRoot::Presentation MacPanelRoot::present(const MacAppearancePreferences& appearance,
                                                 const SystemAppearance& system, const MacPanelState& panel)
{
    Presentation shown;
    shown.lowMotion = appearance.lowResource() || system.reduceMotion;
    shown.pinnedPresentation = panel.pin() && !panel.sheet();
    shown.contentInteractive = !shown.pinnedPresentation || panel.page() == MacPanelPage::home;
    shown.focusedForGlass = !panel.pin() && panel.focused();
    shown.glassLevel = MacWindowBackdrop::glassLevel(system, appearance.backdropOpacity());
    shown.glassTheme = MacWindowBackdrop::effectiveGlassTheme(system.colourScheme, appearance.glassTheme());
    shown.layout = appearance.panelLayout() == MacPanelLayout::pill ? appearance.expandedLayout()
                                                                     : appearance.panelLayout();
    shown.scale = appearance.uiScale();
    return shown;
}

MacHubStatusLine MacPanelRoot::hubStatus(const MacHubModel& hub)
{
    MacHubStatusInput input;
    input.paired = hub.pairing().has_value();
    input.awaitingConfirmation = hub.pairingToConfirm().has_value();
    input.reachable = hub.reachable();
    const MacServiceStatus& agents = hub.localServiceStatus();
    input.agentsRunning = agents.relay == MacServiceStatus::State::running
                          && agents.speaker == MacServiceStatus::State::running;
    input.muted = hub.state() && hub.state()->muted;
    return hubStatusLine(input);
}

bool MacPanelRoot::captureTalk(const MacPanelState& panel, const MacPushToTalk& talk)
{
    return panel.page() == MacPanelPage::capture && MacPushToTalk::isMicFlowPhase(talk.phase())
           && talk.phase() != MacTalkPhase::permission;
}

bool MacPanelRoot::showsBack(const MacPanelState& panel, const MacPushToTalk& talk, bool pinnedPresentation)
{
    return panel.entries().size() > 1 && !captureTalk(panel, talk) && !pinnedPresentation;
}

bool MacPanelRoot::consumeBack(MacPanelState* panel, MacThreadsModel* threads)
{
    if (!panel || panel->page() != MacPanelPage::thread || !threads)
        return false;
    if (MacThreadModel* model = threads->selectedModel()) {
        if (model->lightbox()) {
            model->setLightbox(std::nullopt);
            return true;
        }
        if (model->showingRename()) {
            model->setShowingRename(false);
            model->setRenameDraft(QString());
            return true;
        }
    }
    return !threads->subthreadStack().isEmpty() && threads->popSubthread();
}
