#include "threadlist/MacThreadsPage.h"

#include "shell/MacEmptyPageTitle.h"

MacThreadsPage::MacThreadsPage(MacHubModel* hub, MacThreadsModel* threads, MacAttentionModel* attention,
                               QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_threads(threads)
    , m_attention(attention)
{
    new MacEmptyPageTitle(this);
}
