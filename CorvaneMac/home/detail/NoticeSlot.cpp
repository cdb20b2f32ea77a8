/*
 * Swaps the notice inside a layout of its own, so that each new one lands at the same place in the
 * column whatever is added after it.
 */
#include "home/detail/NoticeSlot.h"

#include "design/MacMotion.h"
#include "design/MacTransition.h"
#include "shell/MacPageNotice.h"

#include <QVBoxLayout>

NoticeSlot::NoticeSlot(QBoxLayout* column, QMargins margins, Motion motion)
    : m_layout(new QVBoxLayout)
    , m_motion(motion)
{
    m_layout->setContentsMargins(margins);
    column->addLayout(m_layout);
}

void NoticeSlot::present(const std::optional<QString>& text, qint64 issue, bool moving)
{
    if (m_notice && text == m_notice->text() && issue == m_issue)
        return;
    if (!m_notice && !text)
        return;
    const bool fades = m_motion == Motion::pageSpring;
    if (m_notice) {
        if (fades)
            MacTransition::of(m_notice, MacMotion::spring()).dismiss(moving);
        else
            delete m_notice;
    }
    m_notice = nullptr;
    m_issue = issue;
    if (!text)
        return;
    m_notice = new MacPageNotice(*text);
    // Hidden before it joins the layout, so that it does not appear at full strength before its
    // transition brings it in.
    if (fades)
        m_notice->hide();
    m_layout->addWidget(m_notice);
    if (fades)
        MacTransition::of(m_notice, MacMotion::spring()).setShown(true, moving);
}
