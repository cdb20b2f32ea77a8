/*
 * Produces the short texts that tell session cards apart. disambiguatingSubtitle compares a card
 * with its neighbours and gives nothing, the end of its thread id, or origin and thread in full,
 * depending on how much is needed. confirmationTarget spells the card out line by line.
 */
#include "threads/SessionCardTexts.h"

#include "hub/DisplayText.h"
#include "platform/StringTable.h"

#include <QStringList>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace {

constexpr int TailLength = 8;

// The last `count` user-perceived characters; the whole text when it is shorter.
QString lastCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype start = text.size();
    // Stepping by grapheme keeps combined characters whole. For "abc" and a count of 8, start
    // moves to 2, 1 and 0, then the finder returns -1 and the whole text is kept.
    for (int taken = 0; taken < count; ++taken) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0)
            break;
        start = previous;
    }
    return text.mid(start);
}

bool looksAlike(const SessionCard& card, const SessionCard& other)
{
    // The card itself may be in the list it is compared with, so an equal origin and thread is not
    // a look-alike.
    const bool sameThread = other.origin == card.origin && other.thread == card.thread;
    return !sameThread && other.displayName().compare(card.displayName(), Qt::CaseInsensitive) == 0 &&
           other.agentMachineCaption().compare(card.agentMachineCaption(), Qt::CaseInsensitive) == 0;
}

}  // namespace

std::optional<QString> disambiguatingSubtitle(const SessionCard& card, const QList<SessionCard>& among)
{
    QList<SessionCard> lookAlikes;
    for (const SessionCard& other : among) {
        if (looksAlike(card, other))
            lookAlikes.append(other);
    }
    if (lookAlikes.isEmpty())
        return std::nullopt;
    const QString tail = lastCharacters(card.thread, TailLength);
    for (const SessionCard& other : lookAlikes) {
        // A shared tail would not tell the two apart: "a-12345678" and "b-12345678" both end in
        // "12345678", so the full form is used. The raw ids are compared, and cleaning happens
        // only on output.
        if (other.thread.endsWith(tail))
            return sanitizedDisplayText(card.origin) + u'/' + sanitizedDisplayText(card.thread);
    }
    return sanitizedDisplayText(tail);
}

QString confirmationTarget(const SessionCard& card)
{
    const QStringList lines{
        localized("Machine") + u" · "_s + sanitizedDisplayText(card.origin),
        localized("Thread") + u" · "_s + sanitizedDisplayText(card.thread),
        card.displayName(),
        card.agentMachineCaption(),
    };
    // Only the name and the caption can be dropped here, since the first two lines contain at
    // least their separator.
    QStringList kept;
    for (const QString& line : lines) {
        if (!line.isEmpty())
            kept.append(line);
    }
    return kept.join(u'\n');
}
