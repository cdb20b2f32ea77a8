/*
 * Checks which single notice the panel shows when several could apply. The choice is a pure
 * function of the talk notice, the talk phase, the inline notice and the page, so one table covers
 * it without a widget. Order carries the meaning: unlock comes before an inline notice, and that
 * before an ordinary talk notice.
 */
#include "panelroot/MacPanelNoticeLine.h"

#include "talk/MacPushToTalk.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Notice = MacPanelNoticeLine::Notice;
using Phase = MacTalkPhase;

TEST(MacPanelNoticeLine, choosesOneNoticeFirstMatchWinning)
{
    // Taken from the source of the notices rather than typed here, since these two are recognised
    // by their wording and a copy could drift from it.
    const QString unlock = MacPushToTalk::unlockNotice();
    const QString microphone = MacPushToTalk::microphonePermissionNotice();
    const QString stale = u"This confirmation is no longer available."_s;
    struct Case {
        const char* name;
        QString talkNotice;
        Phase phase;
        std::optional<QString> inlineNotice;
        MacPanelPage page;
        std::optional<Notice> expected;
    };
    // An ordinary talk notice needs three things at once: the notice phase, the home page and some
    // text. It can then be closed, except for the microphone one. In the last row the key keeps
    // the words as received while the shown text is cleaned.
    const Case cases[] = {
        {"unlockOnAnyPage", unlock, Phase::notice, std::nullopt, MacPanelPage::threads,
         Notice{u"unlock"_s, unlock, false}},
        {"unlockWhateverThePhase", unlock, Phase::idle, std::nullopt, MacPanelPage::settings,
         Notice{u"unlock"_s, unlock, false}},
        {"unlockBeforeInline", unlock, Phase::notice, stale, MacPanelPage::home, Notice{u"unlock"_s, unlock, false}},
        {"inlineBeforeTalk", u"Hub is busy."_s, Phase::notice, stale, MacPanelPage::home,
         Notice{u"inline:"_s + stale, stale, false}},
        {"inlineOnAnyPage", QString(), Phase::idle, stale, MacPanelPage::thread, Notice{u"inline:"_s + stale, stale, false}},
        {"talkOnHomeWithClose", u"Hub is busy."_s, Phase::notice, std::nullopt, MacPanelPage::home,
         Notice{u"talk:Hub is busy."_s, u"Hub is busy."_s, true}},
        {"microphoneWithoutClose", microphone, Phase::notice, std::nullopt, MacPanelPage::home,
         Notice{u"talk:"_s + microphone, microphone, false}},
        {"talkOnlyOnHome", u"Hub is busy."_s, Phase::notice, std::nullopt, MacPanelPage::threads, std::nullopt},
        {"emptyTalkNotice", QString(), Phase::notice, std::nullopt, MacPanelPage::home, std::nullopt},
        {"talkNoticeOutsidePhaseNotice", u"Hub is busy."_s, Phase::idle, std::nullopt, MacPanelPage::home,
         std::nullopt},
        {"hubWordsAreCleaned", u"Busy\u202E now"_s, Phase::notice, std::nullopt, MacPanelPage::home,
         Notice{u"talk:Busy\u202E now"_s, u"Busy now"_s, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacPanelNoticeLine::choose(c.talkNotice, c.phase, c.inlineNotice, c.page), c.expected);
    }
}

}  // namespace
