/*
 * Checks the text that names a session card as the target of a confirmation: a machine line, a
 * thread line, then a title and a caption where there is something to show. Each table row
 * compares the whole joined string, so the order of lines and the separators count too.
 */
#include "threads/ConfirmationTarget.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

SessionCard card(const QString& origin, const QString& thread, const QString& label, std::optional<QString> name = {},
                 std::optional<QString> agent = {}, std::optional<QString> machine = {})
{
    SessionCard card;
    card.origin = origin;
    card.thread = thread;
    card.label = label;
    card.name = std::move(name);
    card.agent = std::move(agent);
    card.machine = std::move(machine);
    return card;
}

TEST(ConfirmationTargetTest, listsMachineThreadNameAndCaptionLeavingOutEmptyLines)
{
    struct Case {
        const char* name;
        SessionCard card;
        QString expected;
    };
    const Case cases[] = {
        {"everything", card(u"mac"_s, u"t1"_s, u"Fix build"_s, {}, u"codex"_s, u"studio"_s),
         u"Machine \u00B7 mac\nThread \u00B7 t1\nFix build\ncodex \u00B7 studio"_s},
        {"nameOverLabel", card(u"mac"_s, u"t1"_s, u"label"_s, u"  Named "_s), u"Machine \u00B7 mac\nThread \u00B7 t1\nNamed"_s},
        {"noNameNoCaption", card(u"mac"_s, u"t1"_s, QString(), u"  "_s), u"Machine \u00B7 mac\nThread \u00B7 t1"_s},
        {"uncleanIdentifiers", card(u"ma\u0001c"_s, u"t\u200B1"_s, QString()), u"Machine \u00B7 mac\nThread \u00B7 t1"_s},
        {"localAgentOnly", card(u"mac"_s, u"t1"_s, u"x"_s, {}, u"local"_s), u"Machine \u00B7 mac\nThread \u00B7 t1\nx\nLocal chat"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(confirmationTarget(c.card), c.expected);
    }
}

}  // namespace
