#include "talkviews/MacTalkView.h"

#include "talk/MacPushToTalk.h"
#include "talkviews/MacTalkCapture.h"
#include "talkviews/MacVoiceReview.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MacTalkView::MacTalkView(MacPushToTalk* talk, QWidget* parent)
    : QWidget(parent)
    , m_talk(talk)
{
    setObjectName(u"talk-page"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(m_talk, &MacPushToTalk::phaseChanged, this, &MacTalkView::followPhase);
    followPhase();
}

MacTalkView::~MacTalkView()
{
    dropContent();
}

MacTalkView::Content MacTalkView::contentFor(MacTalkPhase phase)
{
    switch (phase) {
    case MacTalkPhase::permission:
        return Content::permission;
    case MacTalkPhase::opening:
        return Content::opening;
    case MacTalkPhase::recording:
        return Content::recording;
    case MacTalkPhase::thinking:
        return Content::thinking;
    case MacTalkPhase::choose:
    case MacTalkPhase::sending:
        return Content::review;
    case MacTalkPhase::idle:
    case MacTalkPhase::notice:
        return Content::none;
    }
    return Content::none;
}

void MacTalkView::followPhase()
{
    const Content wanted = contentFor(m_talk->phase());
    if (wanted == m_shown)
        return;
    dropContent();
    m_shown = wanted;
    if (wanted == Content::review)
        m_content = new MacVoiceReview(m_talk, this);
    else if (wanted != Content::none)
        m_content = new MacTalkCapture(m_talk, m_talk->phase(), this);
    if (!m_content)
        return;
    layout()->addWidget(m_content);
    m_content->show();
}

void MacTalkView::dropContent()
{
    if (!m_content)
        return;
    // The review's viewport goes away: its draft is no longer on screen.
    if (auto* review = qobject_cast<MacVoiceReview*>(m_content))
        review->viewportGone();
    m_content->hide();
    m_content->deleteLater();
    m_content->setParent(nullptr);
    m_content = nullptr;
}
