#include "threadlist/MacNewThreadPage.h"

#include "shell/MacEmptyPageTitle.h"

MacNewThreadPage::MacNewThreadPage(MacHubModel* hub, MacThreadsModel* threads, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_threads(threads)
{
    new MacEmptyPageTitle(this);
}
