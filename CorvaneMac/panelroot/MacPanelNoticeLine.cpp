/*
 * Turns talk and panel state into at most one notice widget. Signals from both models lead to
 * refresh, which asks choose for a plain Notice value, compares it with the one last shown and
 * rebuilds the child view on a difference. A Close click goes the other way: it acts on the talk
 * model and does not touch the view, which follows through refresh once that model signals a
 * change.
 */
#include "panelroot/MacPanelNoticeLine.h"

#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacSecondaryButtonStyle.h"
#include "hub/DisplayText.h"
#include "panelroot/MacFadeIn.h"
#include "platform/StringTable.h"
#include "shell/MacPageNotice.h"
#include "talk/MacPushToTalk.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int Padding = 16;

}  // namespace

std::optional<MacPanelNoticeLine::Notice> MacPanelNoticeLine::choose(const QString& talkNotice, MacTalkPhase phase,
                                                                     const std::optional<QString>& inlineNotice,
                                                                     MacPanelPage page)
{
    if (talkNotice == MacPushToTalk::unlockNotice())
        return Notice{u"unlock"_s, talkNotice, false};
    // The id holds the raw text behind a prefix, so the same words from two sources, say
    // "inline:Busy" and "talk:Busy", still count as different notices. Being set is enough here:
    // an inline notice with empty text also wins over a talk notice.
    if (inlineNotice)
        return Notice{u"inline:"_s + *inlineNotice, sanitizedDisplayText(*inlineNotice), false};
    if (phase == MacTalkPhase::notice && !talkNotice.isEmpty() && page == MacPanelPage::home)
        return Notice{u"talk:"_s + talkNotice, sanitizedDisplayText(talkNotice),
                      MacPushToTalk::noticeIsDismissible(phase, talkNotice)};
    return std::nullopt;
}

MacPanelNoticeLine::MacPanelNoticeLine(MacPushToTalk& talk, MacPanelState& panel, QWidget* parent)
    : QWidget(parent)
    , m_talk(talk)
    , m_panel(panel)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(u"panel-notice-line"_s);
    m_layout->setContentsMargins(Padding, Padding, Padding, 0);
    // The fixed vertical policy holds the line at its hinted height, so the page area, which has
    // the stretch in the root's column, takes the remaining space.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&m_talk, &MacPushToTalk::changed, this, &MacPanelNoticeLine::refresh);
    connect(&m_panel, &MacPanelState::inlineNoticeChanged, this, &MacPanelNoticeLine::refresh);
    connect(&m_panel, &MacPanelState::entriesChanged, this, &MacPanelNoticeLine::refresh);
    connect(&m_panel, &MacPanelState::sheetChanged, this, &MacPanelNoticeLine::refresh);
    connect(&m_panel, &MacPanelState::pinChanged, this, &MacPanelNoticeLine::refresh);
    refresh();
}

void MacPanelNoticeLine::refresh()
{
    // A pinned panel lets clicks through the notice.
    setAttribute(Qt::WA_TransparentForMouseEvents, m_panel.pin());
    setVisible(!m_panel.sheet().has_value());
    std::optional<Notice> notice = choose(m_talk.notice(), m_talk.phase(), m_panel.inlineNotice(), m_panel.page());
    // With no view the shortcut is skipped, so the very first call without a notice still gets to
    // set the height to 0.
    if (m_view && notice == m_shown)
        return;
    m_shown = std::move(notice);
    delete m_view;
    if (!m_shown) {
        // Without a notice the line takes no room, its padding neither, from the first look on.
        setFixedHeight(0);
        return;
    }
    QWidget* actions = nullptr;
    if (m_shown->closable) {
        auto* close = new MacButton(localized("Close"), MacSecondaryButtonStyle{});
        close->setObjectName(u"notice-close"_s);
        close->setAccessibleName(localized("Dismiss notice", "MacPolish"));
        connect(close, &MacButton::clicked, this, &MacPanelNoticeLine::dismissTalkNotice);
        actions = close;
    }
    m_view = new MacPageNotice(m_shown->text, actions, this);
    new MacFadeIn(m_view, MacEnvironment::value<MacLowResourceKey>(this));
    m_layout->addWidget(m_view);
    // setFixedHeight(0) pins both the minimum and the maximum, so both are lifted here; otherwise
    // the new view would stay squeezed to nothing.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
}

void MacPanelNoticeLine::dismissTalkNotice()
{
    // The controller may have moved on since the button was drawn. In phase notice nothing runs,
    // so cancelling only clears the notice and returns to idle.
    if (m_talk.canDismissNotice())
        m_talk.cancel();
}
