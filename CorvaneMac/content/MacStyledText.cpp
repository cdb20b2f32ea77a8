/*
 * Both the list constructor and the whole-text append feed the single-run append, which alone
 * drops empty runs and joins equal styles.
 */
#include "content/MacStyledText.h"

MacStyledText::MacStyledText(std::initializer_list<MacStyledRun> runs)
{
    for (const MacStyledRun& run : runs)
        append(run);
}

QString MacStyledText::plainText() const
{
    QString text;
    for (const MacStyledRun& run : m_runs)
        text += run.text;
    return text;
}

void MacStyledText::append(MacStyledRun run)
{
    if (run.text.isEmpty())
        return;
    // Only the last run is compared: "ab" then "c" in one style gives "abc".
    if (!m_runs.isEmpty() && m_runs.last().hasStyleOf(run))
        m_runs.last().text += run.text;
    else
        m_runs.append(std::move(run));
}

void MacStyledText::append(const MacStyledText& text)
{
    for (const MacStyledRun& run : text.m_runs)
        append(run);
}
