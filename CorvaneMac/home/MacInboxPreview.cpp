/*
 * Chooses the few threads the home preview shows and sorts them into three kinds. build() offers
 * candidates to one filler per kind, all sharing a set of used keys, so a thread appears once,
 * under the first kind that accepts it. The sections are then cut to a common total, and only the
 * surviving rows get titles.
 */
#include "home/MacInboxPreview.h"

#include "platform/StringTable.h"

#include <QSet>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

using Kind = MacInboxPreview::Kind;
using Row = MacInboxPreview::Row;
using Section = MacInboxPreview::Section;

// Fills one section from its candidates: archived cards are skipped, a full section skips a card
// before its key is used up, and a thread already shown elsewhere is skipped.
class SectionFiller {
public:
    // The set is held by reference and must outlive the filler.
    SectionFiller(Kind kind, int limit, QSet<QString>& usedKeys)
        : m_limit(limit)
        , m_usedKeys(usedKeys)
    {
        m_section.kind = kind;
    }

    void offer(const SessionCard& card, const QString& status)
    {
        // Because a refused card keeps its key unused, a third needs-you thread that is also
        // running can still appear under working.
        if (card.archived || m_section.rows.size() >= m_limit)
            return;
        const QString key = card.id();
        if (m_usedKeys.contains(key))
            return;
        m_usedKeys.insert(key);
        m_section.rows.append(Row{card, QString(), status, m_section.kind});
    }

    // Moves the section out, so it is the last call on a filler.
    Section take() { return std::move(m_section); }

private:
    Section m_section;
    int m_limit;
    QSet<QString>& m_usedKeys;
};

bool isRunning(const SessionCard& card)
{
    return card.status == u"running"_s;
}

// Speaking wins over working, and working over pinned.
QString pinnedActiveStatus(const SessionCard& card, const std::optional<SessionCard>& speaking)
{
    if (speaking && card.id() == speaking->id())
        return localized("Speaking");
    return isRunning(card) ? localized("Working") : localized("Pinned");
}

QString rowTitle(const SessionCard& card, const QList<SessionCard>& disambiguation)
{
    const std::optional<QString> subtitle = card.disambiguatingSubtitle(disambiguation);
    return subtitle ? card.displayName() + u" · "_s + *subtitle : card.displayName();
}

}  // namespace

// The kind is part of the identifier, so a thread that moves to another section becomes a
// different row.
QString MacInboxPreview::Row::id() const
{
    return rawText(kind) + u'|' + card.id();
}

QString MacInboxPreview::rawText(Kind kind)
{
    switch (kind) {
    case Kind::pinnedActive:
        return u"pinnedActive"_s;
    case Kind::working:
        return u"working"_s;
    case Kind::needsYou:
        return u"needsYou"_s;
    }
    Q_UNREACHABLE();
    return {};
}

QList<MacInboxPreview::Kind> MacInboxPreview::allKinds()
{
    return {Kind::pinnedActive, Kind::working, Kind::needsYou};
}

MacInboxPreview MacInboxPreview::build(const QList<SessionCard>& cards, const QList<SessionCard>& needs,
                                       const std::optional<SessionCard>& speaking, int perSection,
                                       int total, const QList<SessionCard>& disambiguation)
{
    QSet<QString> usedKeys;

    SectionFiller needsYou(Kind::needsYou, perSection, usedKeys);
    const QString needsYouStatus = localized("Needs you");
    for (const SessionCard& card : needs)
        needsYou.offer(card, needsYouStatus);

    SectionFiller pinnedActive(Kind::pinnedActive, perSection, usedKeys);
    // Offered before the pinned cards and without being pinned itself, so it gets the first place
    // unless needs-you already took it.
    if (speaking)
        pinnedActive.offer(*speaking, pinnedActiveStatus(*speaking, speaking));
    for (const SessionCard& card : cards) {
        if (card.pinned)
            pinnedActive.offer(card, pinnedActiveStatus(card, speaking));
    }

    SectionFiller working(Kind::working, perSection, usedKeys);
    const QString workingStatus = localized("Working");
    for (const SessionCard& card : cards) {
        if (isRunning(card))
            working.offer(card, workingStatus);
    }

    // The total is spent in serving order; what is left is shown in display order.
    MacInboxPreview preview;
    // A negative total counts as zero. With a total of 4, sections of 1, 2 and 2 rows keep 1, 2
    // and 1; with 2, 2 and 2 the working section is dropped.
    qsizetype left = std::max(total, 0);
    for (Section section : {needsYou.take(), pinnedActive.take(), working.take()}) {
        const qsizetype kept = std::min(section.rows.size(), left);
        left -= kept;
        if (kept == 0)
            continue;
        section.rows.resize(kept);
        for (Row& row : section.rows)
            row.title = rowTitle(row.card, disambiguation);
        preview.sections.append(std::move(section));
    }
    // The order on screen follows the values of the Kind enumerators, so renumbering them
    // rearranges the preview.
    std::sort(preview.sections.begin(), preview.sections.end(),
              [](const Section& a, const Section& b) { return a.kind < b.kind; });
    return preview;
}
