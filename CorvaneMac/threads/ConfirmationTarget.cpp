/*
 * Builds the text from four candidate lines in a fixed order and joins those that are not empty.
 */
#include "threads/ConfirmationTarget.h"

#include "hub/DisplayText.h"
#include "platform/StringTable.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QString confirmationTarget(const SessionCard& card)
{
    const QStringList lines{
        localized("Machine") + u" · "_s + sanitizedDisplayText(card.origin),
        localized("Thread") + u" · "_s + sanitizedDisplayText(card.thread),
        card.displayName(),
        card.agentMachineCaption(),
    };
    // The first two lines hold at least their separator, so only the name or the caption can drop
    // out.
    QStringList kept;
    for (const QString& line : lines) {
        if (!line.isEmpty())
            kept.append(line);
    }
    return kept.join(u'\n');
}
