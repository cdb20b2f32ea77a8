#include "voices/MacVoiceAgentRows.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

void PrintTo(const MacVoiceAgentRow& row, std::ostream* out)
{
    *out << row.key.toStdString() << " = " << row.name.toStdString();
}

namespace {

using Rows = QList<MacVoiceAgentRow>;

TEST(MacVoiceAgentRowsTest, listsAgentsOfTheMachineTheCatalogTheEditsAndWhileEditingTheirUse)
{
    MacVoiceAgentRows rows;
    MacVoiceAgentRows::Input input;
    input.canEdit = true;
    input.agents = {{u"claude"_s, u"Claude Code"_s}};
    input.byAgent = {{u"codex"_s, u"nova"_s}};
    input.agentEdits = {{u"local"_s, u"wren"_s}};
    input.candidates = {u" antigravity"_s, u"claude"_s, u"gemini"_s};
    EXPECT_EQ(rows.rows(input), (Rows{{u" antigravity"_s, u"Antigravity"_s},
                                      {u"claude"_s, u"Claude Code"_s},
                                      {u"codex"_s, u"Codex"_s},
                                      {u"gemini"_s, u"gemini"_s},
                                      {u"local"_s, u"Local chat"_s}}));

    // Without edit access only the catalog's agents and the edits remain.
    input.canEdit = false;
    EXPECT_EQ(rows.rows(input), (Rows{{u"codex"_s, u"Codex"_s}, {u"local"_s, u"Local chat"_s}}));
}

TEST(MacVoiceAgentRowsTest, onlyShortCleanKeysOfSessionsAndLinesAreListed)
{
    MacVoiceAgentRows rows;
    MacVoiceAgentRows::Input input;
    input.canEdit = true;
    const QString longest = u"é"_s.repeated(64);  // 128 bytes of UTF-8
    input.candidates = {u"é"_s.repeated(64) + u"x"_s, u"bell\u0007"_s, u"zero\u200Bwidth"_s, QString(), longest};
    EXPECT_EQ(rows.rows(input), (Rows{{longest, longest}}));

    // The same keys from the catalog are listed whatever they hold, their names cleaned.
    input.byAgent = {{u"bell\u0007"_s, u"nova"_s}};
    EXPECT_EQ(rows.rows(input), (Rows{{u"bell\u0007"_s, u"bell"_s}, {longest, longest}}));
}

TEST(MacVoiceAgentRowsTest, aFamilyKeyInAnotherCaseGoesUnlessSomethingKnowsIt)
{
    MacVoiceAgentRows rows;
    MacVoiceAgentRows::Input input;
    input.canEdit = true;
    input.agents = {{u"claude"_s, u"Claude"_s}};
    input.candidates = {u"Claude"_s, u"CODEX"_s, u"codex"_s, u"Aider"_s, u"aider"_s};
    // "Claude" goes ("claude" is listed), "CODEX" goes too; "Aider" is no family and stays.
    EXPECT_EQ(rows.rows(input), (Rows{{u"Aider"_s, u"Aider (Aider)"_s},
                                      {u"aider"_s, u"aider (aider)"_s},
                                      {u"claude"_s, u"Claude"_s},
                                      {u"codex"_s, u"Codex"_s}}));

    input.agentEdits = {{u"Claude"_s, u"nova"_s}};  // an edit knows it
    EXPECT_EQ(rows.rows(input), (Rows{{u"Aider"_s, u"Aider (Aider)"_s},
                                      {u"aider"_s, u"aider (aider)"_s},
                                      {u"Claude"_s, u"Claude (Claude)"_s},
                                      {u"claude"_s, u"Claude (claude)"_s},
                                      {u"codex"_s, u"Codex"_s}}));
}

TEST(MacVoiceAgentRowsTest, rowsSortByNameIgnoringCaseThenByKey)
{
    // The sorter collates in the locale in force when it is made.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    MacVoiceAgentRows rows;
    QLocale::setDefault(before);
    MacVoiceAgentRows::Input input;
    input.canEdit = true;
    input.agents = {{u"b"_s, u"beta"_s}, {u"a2"_s, u"Alpha"_s}, {u"a1"_s, u"alpha"_s}, {u"z"_s, u"Zulu"_s},
                    {u"e"_s, u"Émile"_s}};
    const Rows expected{{u"a1"_s, u"alpha (a1)"_s},
                        {u"a2"_s, u"Alpha (a2)"_s},
                        {u"b"_s, u"beta"_s},
                        {u"e"_s, u"Émile"_s},
                        {u"z"_s, u"Zulu"_s}};
    EXPECT_EQ(rows.rows(input), expected);
    EXPECT_EQ(rows.rows(input), expected);  // again, from the kept collation keys

    // A long s folds to "s" but stays itself in lower case: "ſam" and "sam" are not one name, yet
    // collate alike, and their keys decide.
    input.agents.clear();
    Rows tied;
    for (int i = 0; i < 10; ++i) {
        const QString plain = u"sam %1"_s.arg(i);
        const QString longS = u"\u017Fam %1"_s.arg(i);
        input.agents.insert(u"b%1"_s.arg(i), plain);
        input.agents.insert(u"a%1"_s.arg(i), longS);
        tied.append({u"a%1"_s.arg(i), longS});
        tied.append({u"b%1"_s.arg(i), plain});
    }
    EXPECT_EQ(rows.rows(input), tied);
}

}  // namespace
