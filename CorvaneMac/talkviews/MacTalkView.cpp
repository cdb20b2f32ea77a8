#include "talkviews/MacTalkView.h"

#include "shell/MacEmptyPageTitle.h"

MacTalkView::MacTalkView(MacPushToTalk* talk, QWidget* parent)
    : QWidget(parent)
    , m_talk(talk)
{
    new MacEmptyPageTitle(this);
}
