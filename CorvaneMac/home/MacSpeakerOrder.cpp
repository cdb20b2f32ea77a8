/*
 * Brings the two remembered lists in line with the hub's current ids, starting over on a reset and
 * otherwise moving as little as it can. In that second path the order of steps matters: vanished
 * ids leave first, preferred ones then enter the short list, and places still free are filled last
 * from the full order.
 */
#include "home/MacSpeakerOrder.h"

#include <QSet>

namespace {

// The ids in order, each once (its first occurrence).
QStringList withoutRepeats(const QStringList& ids)
{
    QStringList distinct;
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            distinct.append(id);
        }
    }
    return distinct;
}

QStringList keptIn(QStringList ids, const QSet<QString>& known)
{
    ids.removeIf([&](const QString& id) { return !known.contains(id); });
    return ids;
}

}  // namespace

void MacSpeakerOrder::update(const QStringList& ids, const std::optional<QString>& preferred,
                             const std::optional<QString>& alsoPreferred, bool reset)
{
    const QSet<QString> known(ids.cbegin(), ids.cend());
    QStringList wanted;
    for (const std::optional<QString>& id : {preferred, alsoPreferred}) {
        if (id && known.contains(*id))
            wanted.append(*id);
    }
    wanted = withoutRepeats(wanted);

    if (reset || shortlist.isEmpty()) {
        all = withoutRepeats(wanted + ids);
        shortlist = all.mid(0, ShortlistLength);
        return;
    }
    // Known ids keep their places and new ones go to the end: [a, b, c] with the hub now listing
    // d, c, a becomes [a, c, d].
    all = withoutRepeats(keptIn(all, known) + ids);
    shortlist = keptIn(shortlist, known);
    const QSet<QString> wantedSet(wanted.cbegin(), wanted.cend());
    // At most two ids are wanted and the list holds three, so a full list has one to give up: [a,
    // b, c] with c and d wanted becomes [a, d, c].
    for (const QString& id : wanted) {
        if (shortlist.contains(id))
            continue;
        if (shortlist.size() < ShortlistLength) {
            shortlist.append(id);
            continue;
        }
        // The short list is full: the last id that is not wanted there gives way, in place.
        for (qsizetype at = shortlist.size() - 1; at >= 0; --at) {
            if (!wantedSet.contains(shortlist[at])) {
                shortlist[at] = id;
                break;
            }
        }
    }
    for (const QString& id : all) {
        if (shortlist.size() >= ShortlistLength)
            break;
        if (!shortlist.contains(id))
            shortlist.append(id);
    }
}
