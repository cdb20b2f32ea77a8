#include "home/MacPlaybackPage.h"

#include "shell/MacEmptyPageTitle.h"

MacPlaybackPage::MacPlaybackPage(MacHubModel* hub, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
{
    new MacEmptyPageTitle(this);
}
