/*
 * Feeds lists of cards to MacInboxPreview::build and checks which rows come out, in which section,
 * order and wording. Most of the rules sit in one table, whose results are flattened to short
 * strings so that a whole preview compares in one step. Slots are handed out in a different order
 * from the one shown: needs are served first, then pinned, then working, while the display runs
 * pinned, working, needs. The remaining tests cover thread identity, titles that collide and the
 * ids of sections and rows.
 */
#include "home/MacInboxPreview.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = MacInboxPreview::Kind;

// Filled by position in the table below, so the field order matters: {thread, false, true} is a
// running card and {thread, false, false, true} an archived one.
struct CardSpec {
    QString thread;
    bool pinned = false;
    bool running = false;
    bool archived = false;
};

SessionCard card(const CardSpec& spec)
{
    SessionCard card;
    card.origin = u"mac"_s;
    card.thread = spec.thread;
    card.label = u"Label "_s + spec.thread;
    card.pinned = spec.pinned;
    card.archived = spec.archived;
    // Running is expressed through the status text; other cards keep the default status.
    if (spec.running)
        card.status = u"running"_s;
    return card;
}

SessionCard card(const QString& thread)
{
    return card(CardSpec{thread});
}

// Each section as "kind: thread=status, ...".
QStringList layout(const MacInboxPreview& preview)
{
    QStringList sections;
    for (const MacInboxPreview::Section& section : preview.sections) {
        QStringList rows;
        for (const MacInboxPreview::Row& row : section.rows) {
            // Checked here because the flattened string shows only the section's kind, so a row
            // carrying another kind would go unseen.
            EXPECT_EQ(row.kind, section.kind);
            rows.append(row.card.thread + u'=' + row.status);
        }
        sections.append(MacInboxPreview::rawText(section.kind) + u": "_s + rows.join(u", "_s));
    }
    return sections;
}

}  // namespace

TEST(MacInboxPreview, selectsServesAndOrdersSections)
{
    // One call to build with its expected layout. A card may be in both cards and needs, and
    // speaking need not be in either. The expected strings are in display order, not in the order
    // in which slots are served.
    struct Case {
        const char* name;
        QList<SessionCard> cards;
        QList<SessionCard> needs;
        std::optional<SessionCard> speaking;
        int perSection = 2;
        int total = 4;
        QStringList expected;
    };
    // Stands in both lists of its case. As the third need it falls outside the limit of two, so it
    // is free to appear as pinned instead of vanishing.
    const SessionCard pinnedC = card({u"c"_s, true});
    const Case cases[] = {
        {"empty", {}, {}, std::nullopt, 2, 4, {}},
        {"sectionLimitKeepsTheFirstTwo",
         {},
         {card(u"a"_s), card(u"b"_s), card(u"c"_s)},
         std::nullopt, 2, 4,
         {u"needsYou: a=Needs you, b=Needs you"_s}},
        {"overflowingNeedIsStillPinned",
         {pinnedC},
         {card(u"a"_s), card(u"b"_s), pinnedC},
         std::nullopt, 2, 4,
         {u"pinnedActive: c=Pinned"_s, u"needsYou: a=Needs you, b=Needs you"_s}},
        {"pinnedNeedIsListedOnceUnderNeedsYou",
         {card({u"a"_s, true})},
         {card({u"a"_s, true})},
         std::nullopt, 2, 4,
         {u"needsYou: a=Needs you"_s}},
        {"totalServesNeedsFirstAndDropsWorking",
         {card({u"p1"_s, true}), card({u"p2"_s, true}), card({u"w1"_s, false, true}),
          card({u"w2"_s, false, true})},
         {card(u"n1"_s), card(u"n2"_s)},
         std::nullopt, 2, 4,
         {u"pinnedActive: p1=Pinned, p2=Pinned"_s, u"needsYou: n1=Needs you, n2=Needs you"_s}},
        {"totalCutsInsideASection",
         {card({u"p1"_s, true}), card({u"p2"_s, true})},
         {card(u"n1"_s), card(u"n2"_s)},
         std::nullopt, 2, 3,
         {u"pinnedActive: p1=Pinned"_s, u"needsYou: n1=Needs you, n2=Needs you"_s}},
        {"speakingHeadsPinnedEvenUnpinned",
         {card({u"p1"_s, true}), card({u"p2"_s, true})},
         {},
         card(u"s"_s), 2, 4,
         {u"pinnedActive: s=Speaking, p1=Pinned"_s}},
        {"speakingPinnedCardIsListedOnce",
         {card({u"p1"_s, true}), card({u"s"_s, true})},
         {},
         card({u"s"_s, true}), 2, 4,
         {u"pinnedActive: s=Speaking, p1=Pinned"_s}},
        {"archivedSpeakingIsSkipped",
         {card({u"p1"_s, true})},
         {},
         card({u"s"_s, false, false, true}), 2, 4,
         {u"pinnedActive: p1=Pinned"_s}},
        {"archivedNeedDoesNotUseASlot",
         {},
         {card({u"x"_s, false, false, true}), card(u"a"_s), card(u"b"_s)},
         std::nullopt, 2, 4,
         {u"needsYou: a=Needs you, b=Needs you"_s}},
        {"pinnedRunningIsWorkingOnce",
         {card({u"p"_s, true, true}), card({u"w"_s, false, true})},
         {},
         std::nullopt, 2, 4,
         {u"pinnedActive: p=Working"_s, u"working: w=Working"_s}},
        {"workingFollowsCardOrder",
         {card({u"w2"_s, false, true}), card(u"idle"_s), card({u"w1"_s, false, true}),
          card({u"w3"_s, false, true})},
         {},
         std::nullopt, 2, 4,
         {u"working: w2=Working, w1=Working"_s}},
        {"displayOrderIsFixed",
         {card({u"w"_s, false, true}), card({u"p"_s, true})},
         {card(u"n"_s)},
         std::nullopt, 2, 4,
         {u"pinnedActive: p=Pinned"_s, u"working: w=Working"_s, u"needsYou: n=Needs you"_s}},
        {"zeroTotalIsEmpty", {card({u"p"_s, true})}, {card(u"n"_s)}, std::nullopt, 2, 0, {}},
        {"negativeTotalIsEmpty", {card({u"p"_s, true})}, {card(u"n"_s)}, std::nullopt, 2, -1, {}},
        {"zeroSectionLimitIsEmpty", {card({u"p"_s, true})}, {card(u"n"_s)}, std::nullopt, 0, 4, {}},
    };
    // The two limits act together. With two needs, two pinned cards and a total of 3, the needs
    // take two slots and p1 the last, so p2 is dropped although its section has room. A speaking
    // card uses a pinned slot too: s and p1 fill the limit of two and p2 goes. A limit of zero or
    // below yields no sections at all, rather than empty ones.
    for (const Case& c : cases) {
        // Puts the case name into a failure message, since all cases share the same expectation.
        SCOPED_TRACE(c.name);
        const MacInboxPreview preview =
            MacInboxPreview::build(c.cards, c.needs, c.speaking, c.perSection, c.total, c.cards);
        EXPECT_EQ(layout(preview), c.expected);
    }
}

TEST(MacInboxPreview, sameThreadOnAnotherMachineIsAnotherThread)
{
    SessionCard elsewhere = card(u"a"_s);
    elsewhere.origin = u"linux-box"_s;
    // Identity is origin plus thread. If the thread alone counted, the linux-box card would be
    // taken for a repeat of the first and only one row would be left.
    const MacInboxPreview preview =
        MacInboxPreview::build({}, {card(u"a"_s), elsewhere, card(u"a"_s)}, std::nullopt, 2, 4, {});
    ASSERT_EQ(preview.sections.size(), 1);
    ASSERT_EQ(preview.sections[0].rows.size(), 2);
    EXPECT_EQ(preview.sections[0].rows[1].card.origin, u"linux-box"_s);
}

// The last argument of build is the list in which titles are compared; it is separate from the
// cards that are shown.
TEST(MacInboxPreview, titlesAreToldApartWithinTheDisambiguationList)
{
    SessionCard first = card({u"thread-1111"_s, true});
    SessionCard second = card({u"thread-2222"_s, true});
    SessionCard named = card({u"thread-3333"_s, true});
    for (SessionCard* c : {&first, &second})
        c->label = u"Fix tests"_s;
    // A name wins over the label, and the spaces around it are trimmed from the title.
    named.name = u"  Docs  "_s;
    const QList<SessionCard> cards{first, second, named};

    // A section limit of 3 lets all three cards through, so each title can be checked.
    const MacInboxPreview told = MacInboxPreview::build(cards, {}, std::nullopt, 3, 4, cards);
    ASSERT_EQ(told.sections.size(), 1);
    QStringList titles;
    for (const MacInboxPreview::Row& row : told.sections[0].rows)
        titles.append(row.title);
    // Equal titles get the last eight characters of their thread: thread-1111 ends in ead-1111.
    // Docs has no rival and stays as it is.
    EXPECT_EQ(titles, (QStringList{u"Fix tests · ead-1111"_s, u"Fix tests · ead-2222"_s, u"Docs"_s}));

    // The second card is still shown with the same label, but only the first is in the comparison
    // list, so no suffix is added.
    const MacInboxPreview bare = MacInboxPreview::build(cards, {}, std::nullopt, 3, 4, {first});
    EXPECT_EQ(bare.sections[0].rows[0].title, u"Fix tests"_s);  // alone in the list
}

TEST(MacInboxPreview, idsJoinKindOriginAndThread)
{
    const MacInboxPreview preview =
        MacInboxPreview::build({card({u"p"_s, true}), card({u"w"_s, false, true})}, {card(u"n"_s)},
                               std::nullopt, 2, 4, {});
    QStringList ids;
    for (const MacInboxPreview::Section& section : preview.sections) {
        ids.append(section.id());
        for (const MacInboxPreview::Row& row : section.rows)
            ids.append(row.id());
    }
    EXPECT_EQ(ids, (QStringList{u"pinnedActive"_s, u"pinnedActive|mac\u001Fp"_s, u"working"_s,
                                u"working|mac\u001Fw"_s, u"needsYou"_s, u"needsYou|mac\u001Fn"_s}));
    // Pins the order of the kinds, which is also the order in which sections are displayed.
    EXPECT_EQ(MacInboxPreview::allKinds(), (QList<Kind>{Kind::pinnedActive, Kind::working, Kind::needsYou}));
}
