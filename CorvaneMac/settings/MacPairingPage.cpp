#include "settings/MacPairingPage.h"

#include "shell/MacEmptyPageTitle.h"

MacPairingPage::MacPairingPage(MacHubModel* hub, bool verifying, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_verifying(verifying)
{
    new MacEmptyPageTitle(this);
}
