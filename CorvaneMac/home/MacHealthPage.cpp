#include "home/MacHealthPage.h"

#include "shell/MacEmptyPageTitle.h"

MacHealthPage::MacHealthPage(MacHubModel* hub, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
{
    new MacEmptyPageTitle(this);
}
