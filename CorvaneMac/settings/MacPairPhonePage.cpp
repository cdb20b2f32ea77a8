#include "settings/MacPairPhonePage.h"

#include "shell/MacEmptyPageTitle.h"

MacPairPhonePage::MacPairPhonePage(MacHubModel* hub, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
{
    new MacEmptyPageTitle(this);
}
