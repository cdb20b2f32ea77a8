#pragma once

#include "design/MacButton.h"
#include "threads/MacThreadHistoryModel.h"

#include <QWidget>

class MacSegmented;

// The face of one archive filter segment: the accent (or ink) fill with its label colour when
// selected, darker while pressed; otherwise a faint ink fill while hovered or pressed. Scaled 11
// point titles, scaled 7 points of padding, scaled 20 high, corner radius 5.
struct FilterSegmentStyle {
    bool selected = false;

    MacButtonFace operator()(const MacButtonState& state, const MacControlEnvironment& environment) const;
};

// The archive filter of the threads page: "Active", "Archived" and "All", each at its own width on
// a faint tray, labelled "Show" for accessibility. It shows the selection its owner gives it; a
// click on a segment asks for that segment's value.
class MacArchiveFilterControl final : public QWidget {
    Q_OBJECT

public:
    using ArchiveFilter = MacThreadHistoryModel::ArchiveFilter;

    explicit MacArchiveFilterControl(QWidget* parent = nullptr);

    ArchiveFilter selection() const { return m_selection; }
    void setSelection(ArchiveFilter selection);
    MacButton* segment(ArchiveFilter value) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void selectionRequested(MacThreadHistoryModel::ArchiveFilter value);

private:
    MacSegmented* m_segmented;
    ArchiveFilter m_selection = ArchiveFilter::active;
};
