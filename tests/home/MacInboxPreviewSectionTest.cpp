/*
 * Presents hand-built previews to the section widget and reads back its rows, headers, accessible
 * names and click callback, so no selection logic takes part. Cards go through a grouping helper
 * into sections, and the widget turns those into row widgets which it reuses when the same thread
 * is presented again. The last test leaves widgets behind and checks, on a paired hub, how meter
 * metadata is resolved to a session card.
 */
#include "home/MacInboxPreviewSection.h"

#include "SpeakerFixture.h"

#include "speaker/MacMeterReading.h"
#include "speaker/MacModelIcon.h"

#include <QAccessible>

namespace {

// The origin is the same for each card, so the thread alone tells two of them apart.
SessionCard card(const QString& thread, std::optional<QString> agent = std::nullopt)
{
    SessionCard made;
    made.origin = u"desk"_s;
    made.thread = thread;
    made.label = u"Thread "_s + thread;
    made.agent = std::move(agent);
    made.route = u"r-"_s + thread;
    made.online = true;
    return made;
}

// Only neighbouring rows of one kind share a section: working, working gives one, while working,
// needsYou, working would give three. Rows keep the order they were passed in.
MacInboxPreview preview(const QList<MacInboxPreview::Row>& rows)
{
    MacInboxPreview made;
    for (const MacInboxPreview::Row& row : rows) {
        // The empty check has to come first, since constLast() needs at least one element.
        if (made.sections.isEmpty() || made.sections.constLast().kind != row.kind)
            made.sections.append({row.kind, {}});
        made.sections.last().rows.append(row);
    }
    return made;
}

TEST(MacInboxPreviewSection, rowsShowTitleStatusAndTheirKindsColourAndOpenTheirCard)
{
    QList<SessionCard> opened;
    // The callback holds a reference to the list, which is declared first and so outlives the
    // section.
    MacInboxPreviewSection section([&](const SessionCard& card) { opened.append(card); });
    section.resize(320, 200);
    section.show();
    using Kind = MacInboxPreview::Kind;
    section.present(preview({{card(u"a"_s, u"claude"_s), u"Alpha"_s, u"Working"_s, Kind::working},
                             {card(u"b"_s), u"Beta"_s, u"Needs you"_s, Kind::needsYou}}));
    const QList<MacInboxPreviewRow*> rows = section.rows();
    ASSERT_EQ(rows.size(), 2);
    ASSERT_EQ(section.headers().size(), 2);
    const MacGlassTokens& tokens = MacGlassTokens::resolve(&section);
    EXPECT_EQ(rows[0]->accent(), QColor(tokens.active));
    EXPECT_EQ(rows[1]->accent(), QColor(tokens.needsYou));
    EXPECT_EQ(rows[0]->objectName(), u"inbox-row-working"_s);
    EXPECT_EQ(rows[1]->objectName(), u"inbox-row-needsYou"_s);
    EXPECT_EQ(rows[0]->accessibleName(), u"Alpha, Working"_s);
    EXPECT_EQ(rows[0]->accessibleDescription(), u"Opens the thread"_s);
    EXPECT_EQ(rows[0]->icon()->brand(), MacModelBrand::claude);
    EXPECT_EQ(rows[1]->icon()->brand(), MacModelBrand::other) << "no agent and no model: the cpu symbol";

    rows[1]->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].thread, u"b"_s);

    // The same thread again keeps its row.
    section.present(preview({{card(u"b"_s), u"Beta again"_s, u"Needs you"_s, Kind::needsYou}}));
    ASSERT_EQ(section.rows().size(), 1);
    // Compares widget pointers: the row that was second before is now first, with its text updated
    // in place.
    EXPECT_EQ(section.rows()[0], rows[1]);
    EXPECT_EQ(section.rows()[0]->accessibleName(), u"Beta again, Needs you"_s);
}

// A thread listed twice has a row each time, however often the preview comes again.
TEST(MacInboxPreviewSection, aThreadListedTwiceHasTwoRows)
{
    MacInboxPreviewSection section({});
    using Kind = MacInboxPreview::Kind;
    // Both rows agree in origin, thread and kind, so only their position separates them. The
    // status changes each round so that a reused row must also refresh its text.
    for (const QString& status : {u"Working"_s, u"Still working"_s, u"Working"_s})
        section.present(preview({{card(u"a"_s), u"Alpha"_s, status, Kind::working},
                                 {card(u"a"_s), u"Alpha again"_s, status, Kind::working}}));
    // Counts the child widgets themselves, so a leftover row that rows() no longer lists would
    // still be noticed.
    EXPECT_EQ(section.findChildren<MacInboxPreviewRow*>().size(), 2);
    ASSERT_EQ(section.rows().size(), 2);
    EXPECT_EQ(section.rows()[1]->accessibleName(), u"Alpha again, Working"_s);
}

TEST(MacInboxPreviewSection, anEmptyPreviewShowsNothingButKeepsTheGroup)
{
    MacInboxPreviewSection section({});
    section.present({});
    EXPECT_TRUE(section.rows().isEmpty());
    EXPECT_TRUE(section.headers().isEmpty());
    EXPECT_EQ(section.objectName(), u"home-inbox"_s);
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&section);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(MacInboxPreviewSection::header(MacInboxPreview::Kind::pinnedActive), u"PINNED & ACTIVE"_s);
}

class SpeakingCardTest : public SpeakerFixture {};

// The order matters: the missing fallback is checked before the hub state and thread line are
// applied, because afterwards the hub has a speaking line.
TEST_F(SpeakingCardTest, theMeterNamesTheCardFirstElseTheHubsSpeakingLine)
{
    MacHubModel& hubModel = paired();
    knowTheThread();
    // Thread x is passed only through this list, so a match on it comes from here.
    const QList<SessionCard> extra{card(u"x"_s)};

    MacMeterMetadata named;
    named.origin = u"desk"_s;
    named.thread = u"x"_s;
    ASSERT_TRUE(speakingCard(hubModel, named, extra));
    EXPECT_EQ(speakingCard(hubModel, named, extra)->thread, u"x"_s);

    MacMeterMetadata elsewhere;
    elsewhere.origin = u"desk"_s;
    elsewhere.thread = u"gone"_s;
    EXPECT_FALSE(speakingCard(hubModel, elsewhere, extra)) << "no speaking line to fall back to";
    acceptHubState(speakerState(u"desk"_s, fourDevices()));
    hubModel.applyLine(threadLine(u"desk"_s));
    ASSERT_TRUE(hubModel.speaking());
    const std::optional<SessionCard> fallback = speakingCard(hubModel, elsewhere, extra);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->thread, u"t1"_s);
    // Without metadata there is no card to name, so the hub's line decides at once.
    EXPECT_EQ(speakingCard(hubModel, std::nullopt, extra)->thread, u"t1"_s);
}

}  // namespace
