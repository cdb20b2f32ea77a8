#include "panelroot/detail/PanelPages.h"

#include "attentionviews/MacNeedsPage.h"
#include "design/MacEnvironment.h"
#include "home/MacHealthPage.h"
#include "home/MacHomePage.h"
#include "home/MacPlaybackPage.h"
#include "live/MacHubModel.h"
#include "settings/MacPairPhonePage.h"
#include "settings/MacPairingPage.h"
#include "settings/MacSettingsPage.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "talkviews/MacTalkView.h"
#include "threaddetail/MacThreadDetailView.h"
#include "threadlist/MacNewThreadPage.h"
#include "threadlist/MacThreadsPage.h"
#include "threads/MacThreadHistoryModel.h"
#include "threads/MacThreadModel.h"
#include "threads/MacThreadsModel.h"

namespace PanelPages {

namespace {

QWidget* makeView(MacPanelPage page, const Models& models, QWidget* parent)
{
    switch (page) {
    case MacPanelPage::home:
        return new MacHomePage(&models.hub, &models.talk, &models.attention, &models.threads, parent);
    case MacPanelPage::playback:
        return new MacPlaybackPage(&models.hub, parent);
    case MacPanelPage::settings:
        return new MacSettingsPage(&models.hub, &models.talk, models.settingsShowsVoices, models.settingsShowsDesign,
                                   models.settingsEdits, &models.sleeper, parent);
    case MacPanelPage::health:
        return new MacHealthPage(&models.hub, parent);
    case MacPanelPage::pairing:
        return new MacPairingPage(&models.hub, models.pasteboard, false, parent);
    case MacPanelPage::pairPhone:
        return new MacPairPhonePage(&models.hub, models.pasteboard, parent);
    case MacPanelPage::verify:
        return new MacPairingPage(&models.hub, models.pasteboard, true, parent);
    case MacPanelPage::capture:
    case MacPanelPage::review:
        return new MacTalkView(&models.talk, parent);
    case MacPanelPage::threads:
        return new MacThreadsPage(&models.hub, &models.threads, &models.attention, parent);
    case MacPanelPage::thread: {
        MacThreadModel* model = models.threads.selectedModel();
        if (!model)
            return nullptr;
        return new MacThreadDetailView(model, models.threads.history().displayRows(models.hub.sessions()),
                                       &models.threads, &models.attention, models.clock, models.sleeper, parent);
    }
    case MacPanelPage::newThread:
        return new MacNewThreadPage(&models.hub, &models.threads, parent);
    case MacPanelPage::needs:
        return new MacNeedsPage(&models.attention, &models.threads, models.clock, parent);
    }
    return nullptr;
}

}  // namespace

QWidget* make(MacPanelPage page, const Models& models, QWidget* parent)
{
    QWidget* view = makeView(page, models, parent);
    if (view)
        MacEnvironment::write<MacPanelPageKey>(view, page);
    return view;
}

QString identity(MacPanelPage page, const MacThreadsModel& threads)
{
    if (page != MacPanelPage::thread)
        return QString();
    const MacThreadModel* model = threads.selectedModel();
    return model ? model->card().origin + QChar(0x1F) + model->card().thread : QString();
}

}  // namespace PanelPages
