/*
 * Exercises a card for one inbox thread, first through the static functions that choose its badge,
 * place row and device symbol, then as a live widget against a scripted hub. The static tests need
 * only a decoded thread. The widget tests start the attention model, script the reply to GET
 * /v1/cards, place the card in the fixture's host and wait for the lookup to end before they read
 * what it shows. A held reply keeps a lookup open, which lets a test see the card before its
 * answer.
 */
#include "attentionviews/MacNeedsCard.h"

#include "AttentionViewsFixture.h"
#include "attentionviews/MacAttentionOptionButton.h"
#include "attentionviews/MacAttentionQuestionView.h"
#include "attentionviews/detail/SymbolTag.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacTextLabel.h"

#include <QAccessible>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace attentionjson;

namespace {

using Kind = MacAttentionQuestion::Kind;

// Builds the thread by decoding JSON, so a test sets the machine, agent, origin or title as a hub
// listing would carry them.
InboxThread inboxThread(const QString& id = u"t1"_s, QJsonObject more = {})
{
    return InboxThread::decode(thread(id, u"needs"_s, std::move(more)));
}

// The time lies an hour ahead of the real clock, so it stays in the future for as long as the test
// runs.
MacAttentionAsk anAsk()
{
    return {u"card_1"_s, u"Deploy now?"_s, {u"Yes"_s, u"No"_s}, QDateTime::currentDateTimeUtc().addSecs(3600)};
}

class MacNeedsCardTest : public AttentionViewsFixture {
protected:
    // Call startAttention() first, since the card is given the model that it creates. The callback
    // appends to the fixture's list, so a test can count the openings and see their order.
    MacNeedsCard* card(const InboxThread& item)
    {
        return place(new MacNeedsCard(attention.get(), item, [this](const InboxThread& opened) { this->opened.append(opened); }));
    }
    static SymbolTag* status(const MacNeedsCard* card) { return card->findChild<SymbolTag*>(u"needs-status"_s); }
    // Waits for an outcome, not for a question: an empty listing or a failed read gives question()
    // a value too. Once that value is set this returns at once, so it cannot tell when a second
    // lookup ends.
    static bool lookedUp(const MacNeedsCard* card) { return waitUntil([card] { return card->question().has_value(); }); }

    QList<InboxThread> opened;
};

}  // namespace

TEST(MacNeedsCard, theBadgeSaysSnoozedFirstThenAQuestionElseAReply)
{
    const InboxThread waiting = inboxThread();
    InboxThread snoozed = waiting;
    // Only the flag differs from the waiting thread, and the case also passes a question, so the
    // result shows that snoozing wins.
    snoozed.snoozed = true;
    const MacAttentionQuestion asking = MacAttentionQuestion::asking(anAsk());
    const struct {
        const char* name;
        InboxThread item;
        std::optional<MacAttentionQuestion> question;
        QString symbol;
        QString text;
        MacPaletteColour colour;
    } cases[] = {
        {"snoozedWithAQuestion", snoozed, asking, u"moon.zzz.fill"_s, u"Snoozed"_s, MacPalette::inkSecondary},
        {"asking", waiting, asking, u"questionmark.circle.fill"_s, u"Question waiting"_s, MacPalette::warning},
        {"notLookedUpYet", waiting, std::nullopt, u"exclamationmark.bubble.fill"_s, u"Needs reply"_s, MacPalette::warning},
        {"empty", waiting, MacAttentionQuestion::of(Kind::empty), u"exclamationmark.bubble.fill"_s, u"Needs reply"_s,
         MacPalette::warning},
        {"unavailable", waiting, MacAttentionQuestion::of(Kind::unavailable), u"exclamationmark.bubble.fill"_s,
         u"Needs reply"_s, MacPalette::warning},
        {"closed", waiting, MacAttentionQuestion::of(Kind::closed), u"exclamationmark.bubble.fill"_s, u"Needs reply"_s,
         MacPalette::warning},
    };
    // No value means that no lookup has ended, while empty, unavailable and closed are outcomes of
    // one. All four read as a reply, so the badge changes only when a question is there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacNeedsCard::status(c.item, c.question), (MacNeedsCard::Status{c.symbol, c.text, c.colour}));
    }
}

TEST(MacNeedsCard, thePlaceRowNamesMachineAndAgentElseTheOrigin)
{
    // A machine of blanks counts as absent, and an agent has just its first letter raised: "local
    // chat" becomes "Local chat". The machine loses its outer blanks and the zero-width space, but
    // the origin loses only the direction mark and keeps its leading blank, hence " studio".
    const struct {
        const char* name;
        QString machine;
        QString agent;
        QString origin;
        QString expected;
    } cases[] = {
        {"both", u"Studio"_s, u"claude"_s, u"studio"_s, u"Studio · Claude"_s},
        {"machineTrimmedAndCleaned", u" \tStu\u200Bdio \t"_s, QString(), u"studio"_s, u"Studio"_s},
        {"agentAlone", QString(), u"local chat"_s, u"studio"_s, u"Local chat"_s},
        {"otherAgentCapitalised", QString(), u"aider"_s, u"studio"_s, u"Aider"_s},
        {"neitherGivesTheOrigin", u"  "_s, u" "_s, u" stu\u202Edio"_s, u" studio"_s},
        {"nothingAtAll", QString(), QString(), QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InboxThread item =
            inboxThread(u"t1"_s, {{u"machine"_s, c.machine}, {u"agent"_s, c.agent}, {u"origin"_s, c.origin}});
        EXPECT_EQ(MacNeedsCard::subtitle(item), c.expected);
    }
}

TEST(MacNeedsCard, theDeviceSymbolFollowsWordsInMachineAndOrigin)
{
    // Case is ignored and the order of the checks matters: "desk server" holds words for two
    // symbols and comes out as a desktop. "Darwin Mini" is a desktop while "Mac mini" is not, so
    // "win" also matches inside a longer word.
    const struct {
        const char* name;
        QString machine;
        QString origin;
        QString symbol;
    } cases[] = {
        {"buildServer", u"Build-Server"_s, u"ci"_s, u"server.rack"_s},
        {"studioPC", u"Studio PC"_s, u"s"_s, u"desktopcomputer"_s},
        {"darwinHoldsWin", u"Darwin Mini"_s, u"d"_s, u"desktopcomputer"_s},
        {"macMini", u"Mac mini"_s, u"studio"_s, u"laptopcomputer"_s},
        {"originAloneDecides", QString(), u"LINUX-box"_s, u"server.rack"_s},
        {"phone", u"My iPhone"_s, u"p"_s, u"iphone"_s},
        {"deskBeforeServer", u"desk server"_s, u"x"_s, u"desktopcomputer"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InboxThread item = inboxThread(u"t1"_s, {{u"machine"_s, c.machine}, {u"origin"_s, c.origin}});
        EXPECT_EQ(MacNeedsCard::deviceSymbol(item), c.symbol);
    }
}

TEST_F(MacNeedsCardTest, theQuestionAppearsOnceLookedUpAndTheBadgeFollows)
{
    startAttention();
    // The reply is held, so the card stays in its state before the answer until releaseHeld() and
    // the checks in between cannot race with it.
    hub.on("GET", u"/v1/cards"_s).reply(HubReply::json(viewsjson::askingListing()).held());
    MacNeedsCard* shown = card(inboxThread());
    ASSERT_TRUE(hub.waitForHeld(1));
    EXPECT_TRUE(shown->lookingUp());
    EXPECT_EQ(status(shown)->text(), u"Needs reply"_s);
    EXPECT_FALSE(shown->findChild<MacAttentionQuestionView*>()) << "no question part before the answer";

    hub.releaseHeld();
    ASSERT_TRUE(lookedUp(shown));
    EXPECT_EQ(status(shown)->text(), u"Question waiting"_s);
    auto* question = shown->findChild<MacAttentionQuestionView*>();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->ask().question, u"Deploy now?"_s);
    ASSERT_EQ(question->options().size(), 2);
    EXPECT_EQ(question->options()[1]->text(), u"No"_s);
    EXPECT_EQ(question->options()[1]->objectName(), u"needs-option"_s);
    // The lookup names both the origin and the thread, because a thread id alone does not say
    // which machine it belongs to.
    EXPECT_EQ(hub.requests("GET", u"/v1/cards"_s).last().target, "/v1/cards?origin=studio&thread=t1");
}

TEST_F(MacNeedsCardTest, aLineSaysWhatBecameOfTheQuestion)
{
    startAttention();
    // The ask sits under "cards" with the state "answered" and nothing is pending, so the card has
    // to tell a settled question from one that was never asked.
    const QJsonObject answeredCard{{u"id"_s, u"c"_s}, {u"text"_s, u"t"_s},
                                   {u"content"_s, QJsonArray{viewsjson::askBlock({u"A"_s, u"B"_s}, u"answered"_s)}}};
    const struct {
        const char* name;
        HubReply reply;
        QString line;
        MacPaletteColour colour;
    } cases[] = {
        {"noQuestion", HubReply::json(viewsjson::emptyListing()), u"No question yet"_s, MacPalette::inkSecondary},
        {"unreadable", HubReply::error(500, u"boom"_s, u"broke"_s), u"Question unavailable"_s, MacPalette::warning},
        {"answered", HubReply::json(QJsonObject{{u"pending"_s, QJsonArray()}, {u"cards"_s, QJsonArray{answeredCard}}}),
         u"Question answered"_s, MacPalette::inkSecondary},
    };
    // Only the failed read gets the warning colour. In each case the badge stays at "Needs reply"
    // and no question view is made, since nothing is left to choose.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hub.on("GET", u"/v1/cards"_s).reply(c.reply);
        MacNeedsCard* shown = card(inboxThread());
        ASSERT_TRUE(lookedUp(shown));
        auto* line = shown->findChild<SymbolTag*>(u"needs-question-line"_s);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text(), c.line);
        EXPECT_EQ(line->inkColour(), c.colour.resolve(line));
        EXPECT_EQ(status(shown)->text(), u"Needs reply"_s);
        EXPECT_FALSE(shown->findChild<MacAttentionQuestionView*>());
        // Removes the card from the host before the next case scripts its own reply and places
        // another.
        delete shown;
    }
}

TEST_F(MacNeedsCardTest, aSnoozedThreadKeepsItsBadgeButShowsItsQuestion)
{
    startAttention();
    hub.on("GET", u"/v1/cards"_s).reply(HubReply::json(viewsjson::askingListing()));
    // The badge follows the snoozed flag, while the question view follows the lookup alone, so
    // both can show at once.
    MacNeedsCard* shown = card(inboxThread(u"t1"_s, {{u"snoozed"_s, true}}));
    ASSERT_TRUE(lookedUp(shown));
    EXPECT_EQ(status(shown)->text(), u"Snoozed"_s);
    EXPECT_EQ(status(shown)->inkColour(), MacPalette::inkSecondary.resolve(shown));
    // The fill is a faint tint of the full ink, not of the secondary ink that the text uses.
    EXPECT_EQ(status(shown)->fillColour(), withOpacity(MacPalette::ink.resolve(shown), 0.08));
    EXPECT_TRUE(shown->findChild<MacAttentionQuestionView*>());
}

TEST_F(MacNeedsCardTest, eachShowingLooksTheQuestionUpAgain)
{
    startAttention();
    hub.on("GET", u"/v1/cards"_s).reply(HubReply::json(viewsjson::askingListing()));
    MacNeedsCard* shown = card(inboxThread());
    ASSERT_TRUE(lookedUp(shown));
    // An answer being there and the lookup being over are separate conditions. The request count
    // below should start from a card at rest.
    ASSERT_TRUE(waitUntil([&] { return !shown->lookingUp(); }));
    EXPECT_EQ(hub.requests("GET", u"/v1/cards"_s).size(), 1);
    shown->setItem(inboxThread(u"t1"_s, {{u"title"_s, u"Renamed"_s}}));
    // Gives a lookup started by setItem() the chance to go out, without which the unchanged count
    // would prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(hub.requests("GET", u"/v1/cards"_s).size(), 1) << "new details alone read nothing";
    EXPECT_EQ(shown->findChild<MacTextLabel*>(u"needs-title"_s)->text(), u"Renamed"_s);

    // Hiding and showing the host makes the card visible anew, which is what starts the second
    // lookup.
    host.hide();
    host.show();
    // Counts requests instead of calling lookedUp(), which would pass at once on the first answer
    // that the card still holds.
    ASSERT_TRUE(waitUntil([&] { return hub.requests("GET", u"/v1/cards"_s).size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !shown->lookingUp(); }));
    EXPECT_TRUE(shown->findChild<MacAttentionQuestionView*>()) << "the question stayed while it was read again";
}

TEST_F(MacNeedsCardTest, theHeaderOpensTheThreadAndReadsAsOneButton)
{
    startAttention();
    hub.on("GET", u"/v1/cards"_s).reply(HubReply::json(viewsjson::emptyListing()));
    MacNeedsCard* shown = card(inboxThread(u"t1"_s, {{u"machine"_s, u"Studio"_s}, {u"agent"_s, u"codex"_s}}));
    ASSERT_TRUE(lookedUp(shown));
    QTest::mouseClick(shown->header(), Qt::LeftButton, {}, QPoint(30, 20));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().id(), inboxThread().id());
    // A click on a text inside the header reaches it too.
    auto* title = shown->findChild<MacTextLabel*>(u"needs-title"_s);
    // The event is sent straight to the label, so the count reaches two only if the label lets it
    // through to the header.
    QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(opened.size(), 2);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(shown->header());
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    // The accessible name joins the title, the badge text and the place row, so a screen reader
    // gets the whole header from one button.
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Title t1, Needs reply, Studio · Codex"_s);
    EXPECT_EQ(shown->header()->objectName(), u"needs-row"_s);
}

TEST_F(MacNeedsCardTest, lookAlikeTitlesGetADistinguisher)
{
    startAttention();
    // The titles differ only in case, so the comparison that calls for a distinguisher must ignore
    // it.
    serveInbox({thread(u"thread-aaaaaaaa-1111"_s, u"needs"_s, {{u"title"_s, u"Fix"_s}}),
                thread(u"thread-bbbbbbbb-2222"_s, u"needs"_s, {{u"title"_s, u"fix"_s}})});
    // The model must have read both threads before the card is built, since the distinguisher
    // depends on the other threads it knows.
    runTask(attention->refresh());
    hub.on("GET", u"/v1/cards"_s).reply(HubReply::json(viewsjson::emptyListing()));
    MacNeedsCard* shown = card(attention->needs().first());
    auto* chip = shown->findChild<SymbolTag*>(u"needs-distinguisher"_s);
    ASSERT_TRUE(chip);
    EXPECT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->text(), *attention->distinguisher(attention->needs().first()));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(shown->header())->text(QAccessible::Name).startsWith(
        attention->needsTitle(attention->needs().first())));
    ASSERT_TRUE(lookedUp(shown));

    // This thread is not in the inbox that was read and shares its title with none there, so its
    // chip exists but stays hidden.
    MacNeedsCard* alone = card(inboxThread(u"other"_s));
    EXPECT_FALSE(alone->findChild<SymbolTag*>(u"needs-distinguisher"_s)->isVisible());
    ASSERT_TRUE(lookedUp(alone));
}

TEST_F(MacNeedsCardTest, sizesFollowTheUIScale)
{
    startAttention();
    hub.on("GET", u"/v1/cards"_s).reply(HubReply::json(viewsjson::emptyListing()));
    // At 1.25 the title would be 13.5 × 1.25 = 16.875 and the padding 7 × 1.25 = 8.75. The
    // expected 17.0 and 9.0 are therefore rounded, while 13.5 at scale 1 stays as it is.
    for (const auto& [scale, title, padding] : {std::tuple(1.0, 13.5, 7.0), std::tuple(1.25, 17.0, 9.0)}) {
        SCOPED_TRACE(scale);
        // Written to the host before the card is placed, so the card takes the scale from its
        // surroundings.
        MacEnvironment::write<MacUIScaleKey>(&host, scale);
        MacNeedsCard* shown = card(inboxThread());
        EXPECT_EQ(shown->findChild<MacTextLabel*>(u"needs-title"_s)->font().pointSizeF(),
                  macFont(title, QFont::DemiBold).pointSizeF());
        EXPECT_EQ(status(shown)->horizontalPadding(), padding);
        ASSERT_TRUE(lookedUp(shown));
        EXPECT_EQ(shown->findChild<SymbolTag*>(u"needs-question-line"_s)->font().pointSizeF(),
                  macFont(11, QFont::Normal).pointSizeF())
            << "the question line is fixed";
        delete shown;
    }
}

TEST_F(MacNeedsCardTest, theBorderWidensAtIncreasedContrast)
{
    startAttention();
    hub.on("GET", u"/v1/cards"_s).reply(HubReply::json(viewsjson::emptyListing()));
    MacNeedsCard* shown = card(inboxThread());
    // With the lookup over, no late answer can change the card between the two drawings compared
    // below.
    ASSERT_TRUE(lookedUp(shown));
    EXPECT_FALSE(outlineReachesSecondColumn(shown, false));
    EXPECT_TRUE(outlineReachesSecondColumn(shown, true));
}

TEST_F(MacNeedsCardTest, theHeaderLightsUpUnderThePointer)
{
    startAttention();
    hub.on("GET", u"/v1/cards"_s).reply(HubReply::json(viewsjson::emptyListing()));
    MacNeedsCard* shown = card(inboxThread());
    ASSERT_TRUE(lookedUp(shown));
    // The index relies on the order of the header's tags. The assertion on the symbol stops the
    // test if that order changes.
    auto* chevron = shown->header()->findChildren<SymbolTag*>().at(1);
    ASSERT_EQ(chevron->symbol(), u"chevron.right"_s);
    // Draws the card on a transparent image without its window background and samples near the
    // header's lower edge, at the middle of its width. The image has the card's size, so widget
    // coordinates serve as pixel coordinates.
    const auto headerPixel = [shown] {
        QImage drawn(shown->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        shown->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        return drawn.pixelColor(shown->header()->geometry().center().x(), shown->header()->geometry().bottom() - 2);
    };
    const QColor away = headerPixel();
    EXPECT_EQ(chevron->inkColour(), QColor(0x675D6F));

    // The pointer is simulated with events sent directly. They are handled before sendEvent()
    // returns, so the colours can be read without waiting.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(shown->header(), &enter);
    EXPECT_EQ(chevron->inkColour(), QColor(0x251F2A));
    EXPECT_NE(headerPixel(), away) << "the header is filled under the pointer";

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(shown->header(), &leave);
    EXPECT_EQ(chevron->inkColour(), QColor(0x675D6F));
    EXPECT_EQ(headerPixel(), away);
}
