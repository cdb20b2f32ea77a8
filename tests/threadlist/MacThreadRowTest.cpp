/*
 * Checks the values a MacThreadRow derives from a session card before anything is drawn. The
 * status glyph and the detail text are tested through their static functions, and the titles,
 * accessibility texts and flags through make, which gathers them into one row. The tests are
 * mostly tables: each case starts from a fresh card, overrides the fields it is about and compares
 * the result.
 */
#include "threadlist/MacThreadRow.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Gives the label that make shows as the title when the card has no name; the cases set the other
// fields they need.
SessionCard card(const QString& thread = u"t1"_s)
{
    SessionCard made;
    made.origin = u"studio"_s;
    made.thread = thread;
    made.label = u"Fix the build"_s;
    return made;
}

// The origin here does not match the "o" used in the detail cases, and the name is still shown
// there, so detailTextOf takes the record it is given without comparing origins.
MachineInfo machineNamed(const QString& name)
{
    MachineInfo machine;
    machine.origin = u"studio"_s;
    machine.name = name;
    return machine;
}

}  // namespace

// Fixes the order of the tests: working and needs win over the archive, and the archive wins over
// completed and idle.
TEST(MacThreadRow, statusGlyphTestsTheStatusBeforeTheArchive)
{
    using Glyph = MacThreadRow::StatusGlyph;
    struct Case {
        const char* name;
        std::optional<QString> status;
        bool archived;
        Glyph expected;
    };
    // An archived "RUNNING" still shows working, while an archived "completed" shows the archive
    // box. Case is ignored but spaces are not, so " working" falls through to idle, as does the
    // unlisted word "done".
    const Case cases[] = {
        {"workingAnyCase", u"Working"_s, false, Glyph::working},
        {"running", u"running"_s, false, Glyph::working},
        {"archivedButWorking", u"RUNNING"_s, true, Glyph::working},
        {"needs", u"needs"_s, false, Glyph::needs},
        {"archivedNeeds", u"Needs"_s, true, Glyph::needs},
        {"archivedIdle", u"idle"_s, true, Glyph::archived},
        {"archivedCompleted", u"completed"_s, true, Glyph::archived},
        {"completed", u"completed"_s, false, Glyph::completed},
        {"finished", u"Finished"_s, false, Glyph::completed},
        {"doneIsIdle", u"done"_s, false, Glyph::idle},
        {"absent", std::nullopt, false, Glyph::idle},
        {"paddedIsNotWorking", u" working"_s, false, Glyph::idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionCard made = card();
        made.status = c.status;
        made.archived = c.archived;
        EXPECT_EQ(MacThreadRow::statusGlyph(made), c.expected);
    }
}

TEST(MacThreadRow, detailTextJoinsMachineAgentAndModel)
{
    struct Case {
        const char* name;
        std::optional<QString> cardMachine;
        std::optional<QString> machineName;  // of the history's machine record
        std::optional<QString> agent;
        std::optional<QString> model;
        QString origin;
        QString expected;
    };
    // The parts are the machine, then the agent with its model in brackets. A model equal to the
    // agent, ignoring case, is dropped, so codex with CODEX gives just "Codex". A machine set to
    // an empty string still keeps the record's name out and leaves no stray separator. The origin
    // stands in when nothing else is there: its direction override is removed, its line break
    // becomes a space, and 300 characters are cut to 256.
    const Case cases[] = {
        {"machineAgentModel", u"studio"_s, std::nullopt, u"codex"_s, u"gpt-5"_s, u"o"_s, u"studio · Codex (gpt-5)"_s},
        {"modelSameAsAgentIgnoringCase", std::nullopt, std::nullopt, u"codex"_s, u"CODEX"_s, u"o"_s, u"Codex"_s},
        {"claudeModelClaude", std::nullopt, std::nullopt, u"claude"_s, u"Claude"_s, u"o"_s, u"Claude"_s},
        {"modelAlone", std::nullopt, std::nullopt, std::nullopt, u" opus "_s, u"o"_s, u"opus"_s},
        {"recordNameWhenCardHasNone", std::nullopt, u"Studio Mac"_s, u"gemini"_s, std::nullopt, u"o"_s,
         u"Studio Mac · Gemini"_s},
        {"cardMachineEvenEmptyWins", u""_s, u"Studio Mac"_s, u"gemini"_s, std::nullopt, u"o"_s, u"Gemini"_s},
        {"machineTrimmedOfTabs", u"\tbox "_s, std::nullopt, std::nullopt, std::nullopt, u"o"_s, u"box"_s},
        {"cleanedOriginWhenEmpty", std::nullopt, std::nullopt, std::nullopt, std::nullopt, u"mac\u202Ehost\n1"_s,
         u"machost 1"_s},
        {"originCutTo256", std::nullopt, std::nullopt, std::nullopt, std::nullopt, QString(300, u'x'),
         QString(256, u'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionCard made = card();
        made.origin = c.origin;
        made.machine = c.cardMachine;
        made.agent = c.agent;
        made.model = c.model;
        // Without a name no record is passed at all, which is a different input from a record
        // whose name is empty.
        const std::optional<MachineInfo> machine =
            c.machineName ? std::optional(machineNamed(*c.machineName)) : std::nullopt;
        EXPECT_EQ(MacThreadRow::detailTextOf(made, machine), c.expected);
    }
}

TEST(MacThreadRow, derivesWhatTheRowShows)
{
    SessionCard plain = card(u"z5:thread:subagent:7"_s);
    // The name takes precedence over the label set by card(). Its outer spaces and the zero-width
    // space must both go.
    plain.name = u"  Deploy\u200B fix "_s;
    plain.agent = u"claude"_s;
    plain.machine = u"Studio"_s;
    plain.readable = false;
    // The last two arguments are the pending badge and the subtitle; the subtitle reappears after
    // the dot in the full title.
    const MacThreadRow row = MacThreadRow::make(plain, std::nullopt, u"Needs you"_s, u"ab12cd34"_s);
    EXPECT_EQ(row.title, u"Deploy fix"_s);  // cleaned at the view
    EXPECT_EQ(row.fullTitle, u"Deploy fix · ab12cd34"_s);
    // The agent is read out as the card spells it, in lower case, unlike in the detail text, which
    // capitalises it.
    EXPECT_EQ(row.accessibilityLabel, u"Deploy fix · ab12cd34, claude on Studio"_s);
    EXPECT_EQ(row.accessibilityValue, u"History unavailable"_s);
    // The card has no parent, so this comes from the thread's text once its "z5:" prefix is taken
    // off.
    EXPECT_TRUE(row.agentThread);
    EXPECT_FALSE(row.canOpen);  // not readable and no route
    EXPECT_EQ(row.pendingBadge, u"Needs you"_s);

    struct Case {
        const char* name;
        QString thread;
        std::optional<QString> parent;
        bool readable;
        std::optional<QString> route;
        bool agentThread;
        bool canOpen;
        bool hasMenu;
    };
    // One "z5:" is taken off before the agent test, so the doubled prefix leaves
    // "z5:thread:subagent:1", which does not match. A parent makes an agent thread whatever the
    // thread's text. A route that is set but empty still lets an unreadable thread open. A percent
    // sign in the thread takes away the menu but not the opening.
    const Case cases[] = {
        {"subagentAfterOneZ5", u"z5:thread:subagent:1"_s, std::nullopt, true, std::nullopt, true, true, true},
        {"twoZ5PrefixesAreNoAgent", u"z5:z5:thread:subagent:1"_s, std::nullopt, true, std::nullopt, false, true, true},
        {"parentMakesAgent", u"z5:z5:x"_s, u"p"_s, true, std::nullopt, true, true, true},
        {"delegatedTask", u"thread:delegated-task:9"_s, std::nullopt, true, std::nullopt, true, true, true},
        {"unreadableWithEmptyRouteOpens", u"t"_s, std::nullopt, false, u""_s, false, true, true},
        {"percentHasNoMenu", u"t%2F1"_s, std::nullopt, true, std::nullopt, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionCard made = card(c.thread);
        made.parent = c.parent;
        made.readable = c.readable;
        made.route = c.route;
        const MacThreadRow shown = MacThreadRow::make(made, std::nullopt, std::nullopt, std::nullopt);
        EXPECT_EQ(shown.agentThread, c.agentThread);
        EXPECT_EQ(shown.canOpen, c.canOpen);
        EXPECT_EQ(shown.hasMenu, c.hasMenu);
        EXPECT_EQ(shown.fullTitle, u"Fix the build"_s);
        // The unavailable text depends on readable alone: the case with the empty route can open
        // and still has to carry it.
        EXPECT_EQ(shown.accessibilityValue.isEmpty(), c.readable);
    }
}
