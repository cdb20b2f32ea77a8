#include "home/MacHomePage.h"

#include "shell/MacEmptyPageTitle.h"
#include "speaker/MacCaptionModel.h"

MacHomePage::MacHomePage(MacHubModel* hub, MacPushToTalk* talk, MacAttentionModel* attention,
                         MacThreadsModel* threads, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_talk(talk)
    , m_attention(attention)
    , m_threads(threads)
    , m_captions(new MacCaptionModel(this))
{
    new MacEmptyPageTitle(this);
}
