/*
 * Computes where each row stands from cached heights and creates row widgets just for the part
 * near the view. setFacts() matches existing rows to the new facts, measure() turns heights into
 * offsets in m_tops, and buildNearView() searches those offsets for rows still to be made. m_facts
 * and m_rows run in parallel and m_tops has one entry more, so the three must agree before a row
 * is placed. Moves, resizes and shows of the list or its ancestors lead back to buildNearView().
 * Scrolling away does not remove a row; it goes when its voice leaves the facts.
 */
#include "voices/MacDefaultVoiceList.h"

#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "voices/detail/VoiceRowBody.h"

#include <QEvent>

#include <algorithm>

namespace {

// The row's last stop for Tab: its preview button when it has one.
QWidget* lastStop(MacDefaultVoiceRow* row)
{
    // A preview button counts once it is made, even while hidden. The cast gives both branches one
    // type.
    return row->previewButton() ? static_cast<QWidget*>(row->previewButton()) : row->body();
}

// Moves `next` right after `before` in the window's Tab chain. Qt moves only widgets that take
// focus, and the list itself or a still row takes none, so each takes Tab focus while it moves.
void chainAfter(QWidget* before, QWidget* next)
{
    // A row without a preview button has its body as last stop too, so there is nothing to move.
    if (before == next)
        return;
    const Qt::FocusPolicy beforePolicy = before->focusPolicy();
    const Qt::FocusPolicy nextPolicy = next->focusPolicy();
    before->setFocusPolicy(Qt::TabFocus);
    next->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(before, next);
    before->setFocusPolicy(beforePolicy);
    next->setFocusPolicy(nextPolicy);
}

}  // namespace

// m_tops starts with a single 0, so sizeHint() can read its last entry before any facts are given.
MacDefaultVoiceList::MacDefaultVoiceList(QWidget* parent)
    : QWidget(parent)
    , m_tops{0}
    , m_ruler(new MacDefaultVoiceRow(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_ruler->hide();
    MacEnvironment::observe(this, [this] {
        // The looks may have changed the rows' sizes.
        m_heights.clear();
        // heightOf() only ever raises m_width, so without this reset the width of the old looks
        // would remain as a lower bound.
        m_width = 0;
        measure();
    });
}

MacDefaultVoiceList::~MacDefaultVoiceList()
{
    unwatchAncestors();
}

MacDefaultVoiceList::Shape MacDefaultVoiceList::shapeOf(const MacDefaultVoiceRow::Facts& facts)
{
    // For example, a row with accent, divider and preview button gives 1 + 8 + 16 = 25. Five bits
    // make at most 32 shapes to measure, however long the catalog is. A new fact that changes a
    // row's height needs a bit here, or rows of different heights would share one cached value.
    return int(facts.accent.has_value()) | int(facts.badge.has_value()) << 1 | int(facts.previewFailed) << 2
           | int(facts.divider) << 3 | int(facts.showsPreview) << 4;
}

int MacDefaultVoiceList::heightOf(const MacDefaultVoiceRow::Facts& facts)
{
    const Shape shape = shapeOf(facts);
    const auto known = m_heights.constFind(shape);
    if (known != m_heights.cend())
        return *known;
    // The ruler is no voice's row: no id or name, and still, so that nothing finds or reads it as one.
    MacDefaultVoiceRow::Facts measured = facts;
    measured.id.clear();
    measured.name.clear();
    measured.interactive = false;
    m_ruler->setFacts(measured);
    const QSize size = m_ruler->sizeHint();
    m_width = std::max(m_width, size.width());
    m_heights.insert(shape, size.height());
    return size.height();
}

void MacDefaultVoiceList::measure()
{
    // Heights 40, 41 and 41 give the tops 0, 40, 81 and 122: a row's height is the next top minus
    // its own, and the last entry is the list's height. Placing waits until the tops are complete,
    // because placeRow() reads the entry after the row's own.
    m_tops.resize(m_facts.size() + 1);
    int top = 0;
    for (qsizetype index = 0; index < m_facts.size(); ++index) {
        m_tops[index] = top;
        top += heightOf(m_facts[index]);
    }
    m_tops[m_facts.size()] = top;
    updateGeometry();
    for (qsizetype index = 0; index < m_rows.size(); ++index) {
        if (m_rows[index])
            placeRow(index);
    }
    buildNearView();
}

void MacDefaultVoiceList::setFacts(const QList<MacDefaultVoiceRow::Facts>& facts)
{
    // Made rows are kept by voice id; a row whose voice left goes.
    const QList<MacDefaultVoiceRow*> before = rows();
    // A list per id lets duplicate ids keep separate rows, handed out in their old order. With
    // rows a, b, b and new facts b, c, b, the two b rows go to places 0 and 2, place 1 stays empty
    // until it comes near the view, and a is deleted.
    QHash<QString, QList<MacDefaultVoiceRow*>> spare;
    for (MacDefaultVoiceRow* row : before)
        spare[row->facts().id].append(row);
    QList<MacDefaultVoiceRow*> kept(facts.size(), nullptr);
    for (qsizetype index = 0; index < facts.size() && !spare.isEmpty(); ++index) {
        const auto found = spare.find(facts[index].id);
        if (found == spare.end())
            continue;
        kept[index] = found->takeFirst();
        kept[index]->setFacts(facts[index]);
        // Dropping used-up ids leaves only the departed voices' rows in spare for deletion, and
        // lets the loop end early once it is empty.
        if (found->isEmpty())
            spare.erase(found);
    }
    for (const QList<MacDefaultVoiceRow*>& gone : std::as_const(spare))
        qDeleteAll(gone);
    m_facts = facts;
    m_rows = std::move(kept);
    // New facts for the same rows in the same order leave the Tab chain alone. Some rows in
    // `before` may be deleted by now, so it is compared by address and not followed.
    if (rows() != before) {
        for (qsizetype index = 0; index < m_rows.size(); ++index) {
            if (m_rows[index])
                chainTabs(index);
        }
    }
    measure();
}

QList<MacDefaultVoiceRow*> MacDefaultVoiceList::rows() const
{
    QList<MacDefaultVoiceRow*> made;
    for (MacDefaultVoiceRow* row : m_rows) {
        if (row)
            made.append(row);
    }
    return made;
}

MacDefaultVoiceRow* MacDefaultVoiceList::row(const QString& voiceID) const
{
    for (qsizetype index = 0; index < m_facts.size(); ++index) {
        if (m_facts[index].id == voiceID)
            return m_rows[index];
    }
    return nullptr;
}

QRect MacDefaultVoiceList::rowFrame(const QString& voiceID) const
{
    for (qsizetype index = 0; index < m_facts.size(); ++index) {
        if (m_facts[index].id == voiceID)
            return {0, m_tops[index], width(), m_tops[index + 1] - m_tops[index]};
    }
    return {};
}

QSize MacDefaultVoiceList::sizeHint() const
{
    return {m_width, m_tops.constLast()};
}

QSize MacDefaultVoiceList::minimumSizeHint() const
{
    return sizeHint();
}

void MacDefaultVoiceList::placeRow(qsizetype index)
{
    m_rows[index]->setGeometry(0, m_tops[index], width(), m_tops[index + 1] - m_tops[index]);
}

void MacDefaultVoiceList::chainTabs(qsizetype index)
{
    MacDefaultVoiceRow* row = m_rows[index];
    // With no made row before this one, the list itself is the anchor.
    QWidget* before = this;
    for (qsizetype earlier = index - 1; earlier >= 0; --earlier) {
        if (m_rows[earlier]) {
            before = lastStop(m_rows[earlier]);
            break;
        }
    }
    // If rows 0 and 5 are made and row 3 is added, the order becomes the last stop of 0, then the
    // body and button of 3, then the body and button of 5.
    chainAfter(before, row->body());
    chainAfter(row->body(), lastStop(row));
    for (qsizetype later = index + 1; later < m_rows.size(); ++later) {
        if (MacDefaultVoiceRow* next = m_rows[later]) {
            chainAfter(lastStop(row), next->body());
            chainAfter(next->body(), lastStop(next));
            return;
        }
    }
}

void MacDefaultVoiceList::resizeEvent(QResizeEvent*)
{
    for (qsizetype index = 0; index < m_rows.size(); ++index) {
        if (m_rows[index])
            placeRow(index);
    }
    buildNearView();
}

bool MacDefaultVoiceList::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        watchAncestors();
        buildNearView();
        break;
    case QEvent::Move:
        buildNearView();
        break;
    default:
        break;
    }
    return handled;
}

bool MacDefaultVoiceList::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    // A reparented ancestor has a different chain above it, so the filters are set up afresh.
    case QEvent::ParentChange:
        watchAncestors();
        buildNearView();
        break;
    // A scroll area scrolls by moving its content; a window or a viewport that grows shows more.
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        buildNearView();
        break;
    default:
        break;
    }
    // The events are only observed; returning true would keep them from the ancestor.
    return false;
}

void MacDefaultVoiceList::unwatchAncestors()
{
    // An ancestor destroyed in the meantime has turned its QPointer null and is skipped.
    for (const QPointer<QWidget>& watched : std::as_const(m_watched)) {
        if (watched)
            watched->removeEventFilter(this);
    }
    m_watched.clear();
}

void MacDefaultVoiceList::watchAncestors()
{
    unwatchAncestors();
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_watched.append(ancestor);
    }
}

QRect MacDefaultVoiceList::shownRect() const
{
    if (!isVisible())
        return {};
    QRect shown = rect();
    QPoint offset;  // of this list in the coordinates of the ancestor reached
    // With the list at y -300 in a viewport 400 high, the viewport covers 300 to 699 in list
    // coordinates. The loop ends at the window, whose rect was already applied as the parent of
    // the last part; its own pos() is not relative to an ancestor here.
    for (const QWidget* part = this; !part->isWindow(); part = part->parentWidget()) {
        offset += part->pos();
        shown &= part->parentWidget()->rect().translated(-offset);
    }
    return shown;
}

void MacDefaultVoiceList::buildNearView()
{
    const QRect shown = shownRect();
    if (shown.isEmpty() || m_facts.isEmpty())
        return;
    // A screenful either side, so that a short scroll or a Tab finds its rows made.
    const int top = shown.top() - shown.height();
    const int bottom = shown.bottom() + shown.height();
    const auto ends = m_tops.cbegin() + 1;
    // The first search runs over the rows' ends, the second over their tops. With tops 0, 40, 81
    // and 122, a range from 50 to 100 gives first 1, whose end 81 lies past 50, and last 3, so
    // rows 1 and 2 are built.
    const qsizetype first = std::upper_bound(ends, m_tops.cend(), top) - ends;
    const qsizetype last = std::upper_bound(m_tops.cbegin(), m_tops.cend() - 1, bottom) - m_tops.cbegin();
    for (qsizetype index = first; index < last; ++index) {
        if (!m_rows[index])
            build(index);
    }
}

MacDefaultVoiceRow* MacDefaultVoiceList::build(qsizetype index)
{
    auto* row = new MacDefaultVoiceRow(this);
    connect(row, &MacDefaultVoiceRow::chosen, this, &MacDefaultVoiceList::chosen);
    connect(row, &MacDefaultVoiceRow::previewToggled, this, &MacDefaultVoiceList::previewToggled);
    // The facts come before chainTabs(), since setFacts() makes the preview button that the chain
    // includes, and the entry in m_rows comes before both calls that read it. A child added to a
    // visible parent stays hidden until show().
    row->setFacts(m_facts[index]);
    m_rows[index] = row;
    placeRow(index);
    chainTabs(index);
    row->show();
    return row;
}
