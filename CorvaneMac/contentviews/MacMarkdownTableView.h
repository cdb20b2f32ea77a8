#pragma once

#include "contentviews/MacMarkdownStyle.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class MarkdownTableGrid;
class SidewaysScroller;

// A table of a message: its grid (header row, body rows after dividers, every other one tinted) in
// a sideways scroller as wide as the message, on a rounded outline. Cell text is styled at the
// table size (semibold in the header) and cannot be selected. Tables of any size are shown whole:
// the grid measures every cell once and draws only what is in view.
class MacMarkdownTableView final : public QWidget {
    Q_OBJECT

public:
    explicit MacMarkdownTableView(QWidget* parent = nullptr);

    void setTable(const QStringList& headers, const QList<QStringList>& rows, const MacMarkdownStyle& style);

    MarkdownTableGrid* grid() const { return m_grid; }
    SidewaysScroller* scroller() const { return m_scroller; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_border;
    MarkdownTableGrid* m_grid = nullptr;
    SidewaysScroller* m_scroller = nullptr;
};
