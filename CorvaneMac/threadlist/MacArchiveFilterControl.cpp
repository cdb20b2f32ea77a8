/*
 * Puts the history model's archive filters on a segmented row and translates between that row's
 * integer values and the filter enum. The constructor makes one option for each entry of
 * AllFilters and passes clicks on as selectionRequested. A click leaves m_selection untouched: the
 * owner decides and answers with setSelection, which updates the stored value and the row
 * together.
 */
#include "threadlist/MacArchiveFilterControl.h"

#include "design/MacSegmented.h"
#include "platform/StringTable.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal TrayRadius = 7;
constexpr qreal SegmentRadius = 5;
constexpr qreal SegmentPadding = 7;
constexpr qreal SegmentHeight = 20;
constexpr qreal SegmentFont = 11;

}  // namespace

// The base style settles the colours for the state first; the assignments after it replace the
// font and measures, so they have to come last.
MacButtonFace FilterSegmentStyle::operator()(const MacButtonState& state, const MacControlEnvironment& environment) const
{
    // The design system's segment, smaller.
    MacButtonFace face = MacSegmentStyle{selected}(state, environment);
    face.font = environment.font(SegmentFont, selected ? QFont::DemiBold : QFont::Medium);
    face.horizontalPadding = environment.scaled(SegmentPadding);
    face.minimumHeight = environment.scaled(SegmentHeight);
    face.cornerRadius = SegmentRadius;
    return face;
}

MacArchiveFilterControl::MacArchiveFilterControl(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"history-filter"_s);
    QList<MacSegmented::Option> options;
    for (const ArchiveFilter filter : MacThreadHistoryModel::AllFilters)
        options.append({QVariant::fromValue(int(filter)), MacThreadHistoryModel::title(filter)});
    m_segmented = new MacSegmented(
        localized("Show"), options,
        {.trayPadding = 2,
         .spacing = 2,
         .trayRadius = TrayRadius,
         .equalWidths = false,
         .segmentStyle = [](bool selected) -> MacButtonStyle { return FilterSegmentStyle{selected}; }},
        this);
    for (const ArchiveFilter filter : MacThreadHistoryModel::AllFilters)
        segment(filter)->setObjectName(u"history-filter-"_s + MacThreadHistoryModel::rawValue(filter));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_segmented);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The starting selection is set before the connection below exists, so it cannot reach the
    // owner as a request.
    m_segmented->setSelection(int(m_selection));
    connect(m_segmented, &MacSegmented::selectionRequested, this,
            [this](const QVariant& value) { Q_EMIT selectionRequested(ArchiveFilter(value.toInt())); });
}

void MacArchiveFilterControl::setSelection(ArchiveFilter selection)
{
    m_selection = selection;
    m_segmented->setSelection(int(selection));
}

// The enum's number serves as the segment's position, so AllFilters must list the filters in the
// order of their values, from 0 up.
MacButton* MacArchiveFilterControl::segment(ArchiveFilter value) const
{
    return m_segmented->segment(qsizetype(value));
}

QSize MacArchiveFilterControl::sizeHint() const
{
    return m_segmented->sizeHint();
}
