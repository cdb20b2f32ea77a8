/*
 * Shows the thread rows at full height inside a rounded card and turns clicks and keys into
 * requests that carry a row number. The rows view has no scroll bars: its height follows the
 * model's row count and the delegate's row height, and scrollTo() passes the work on to the
 * nearest scroll area above. Mouse and keyboard share open(), which checks the row at once and
 * emits later from the event loop. The card creates the delegate and gives it the environment
 * before it measures the view, because the view's height depends on the delegate.
 */
#include "threadlist/MacThreadList.h"

#include "design/ControlPainting.h"
#include "design/MacEnvironment.h"
#include "design/MacPaletteAliases.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "threadlist/MacThreadListModel.h"
#include "threadlist/MacThreadRowDelegate.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int CardPadding = 3;
constexpr qreal CardRadius = 11;
constexpr qreal GlassFillOpacity = 0.035;

}  // namespace

MacThreadRowsView::MacThreadRowsView(MacThreadListModel* model, MacThreadRowDelegate* delegate, QWidget* parent)
    : QListView(parent)
    , m_rows(model)
    , m_delegate(delegate)
{
    setObjectName(u"thread-rows"_s);
    setAccessibleName(localized("Threads"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    // The view measures one row and uses that size for the rest, which agrees with sizeHint()
    // multiplying a single row height.
    setUniformItemSizes(true);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    // View and viewport both stay unfilled so that the card painted by MacThreadList shows behind
    // the rows.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // A click opens a row without moving the focus there, as a plain button does; Tab reaches them.
    setFocusPolicy(Qt::TabFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setItemDelegate(delegate);
    setModel(model);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    MacInteractiveRegions::setInteractive(this);

    connect(this, &QAbstractItemView::clicked, this, &MacThreadRowsView::open);
    connect(this, &QWidget::customContextMenuRequested, this, [this](QPoint position) {
        // The position is in viewport coordinates, as indexAt() expects. A click on no row gives
        // an invalid index and asks for no menu.
        const QModelIndex index = indexAt(position);
        if (index.isValid())
            Q_EMIT menuRequested(index.row(), viewport()->mapToGlobal(position));
    });
    // Only a changed row count changes the height, so reorders and content changes are not
    // connected.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &MacThreadRowsView::fitHeight);
    connect(model, &QAbstractItemModel::modelReset, this, &MacThreadRowsView::fitHeight);
    // The model may already hold rows, for which no signal will come.
    fitHeight();
}

QSize MacThreadRowsView::sizeHint() const
{
    // With a row height of 40, five rows give 200 and an empty model gives 0.
    return {QListView::sizeHint().width(), m_rows->rowCount() * m_delegate->rowHeight()};
}

void MacThreadRowsView::fitHeight()
{
    setFixedHeight(sizeHint().height());
}

void MacThreadRowsView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    QListView::scrollTo(index, hint);
    // The view shows every row; the page's scroll brings the row into sight.
    for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(above)) {
            const QRect row = visualRect(index);
            // visualRect() is in viewport coordinates, while ensureVisible() takes those of the
            // scrolled widget.
            const QPoint centre = viewport()->mapTo(scroll->widget(), row.center());
            // The vertical margin is measured from the row's centre: for a height of 40 it is 24,
            // which covers the half row and 4 more on either side.
            scroll->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 4);
            return;
        }
    }
}

void MacThreadRowsView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // With a current row the key is used up here, even if open() turns that row down.
        if (currentIndex().isValid()) {
            open(currentIndex());
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void MacThreadRowsView::open(const QModelIndex& index)
{
    // Validity is tested first because row() needs an index within the list.
    if (!index.isValid() || !m_rows->row(index.row()).canOpen)
        return;
    // Opening a thread replaces the page that holds this view, and the item view goes on using
    // itself after the click or key it is handling: the request leaves once that is done, for the
    // row clicked wherever the rows moved meanwhile.
    const QPersistentModelIndex clicked(index);
    QMetaObject::invokeMethod(
        this,
        [this, clicked] {
            // The persistent index turns invalid when its row is removed or the model resets, and
            // then nothing is asked for. With the view as context object, Qt drops the call if the
            // view is gone by then.
            if (clicked.isValid())
                Q_EMIT openRequested(clicked.row());
        },
        Qt::QueuedConnection);
}

MacThreadList::MacThreadList(MacThreadListModel* model, QWidget* parent)
    : QWidget(parent)
    , m_delegate(new MacThreadRowDelegate(this))
{
    setObjectName(u"threads-list"_s);
    m_view = new MacThreadRowsView(model, m_delegate, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, CardPadding, 0, CardPadding);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
}

void MacThreadList::refreshEnvironment()
{
    m_environment = MacControlEnvironment::of(this);
    m_delegate->setEnvironment(m_environment, devicePixelRatioF());
    // This must follow setEnvironment(), since sizeHint() reads the row height from the delegate.
    m_view->setFixedHeight(m_view->sizeHint().height());
    // An unchanged height causes no resize, so the layout is asked for explicitly to drop
    // positions worked out under the former environment.
    m_view->doItemsLayout();
    m_view->viewport()->update();
}

void MacThreadList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = rect();
    if (m_environment.glass.isGlass()) {
        ControlPainting::fillRounded(painter, card, CardRadius, m_environment.ink(GlassFillOpacity));
        return;
    }
    ControlPainting::fillRounded(painter, card, CardRadius, m_environment.colour(MacThreadPalette::surface));
    ControlPainting::strokeInside(painter, card, CardRadius, m_environment.colour(MacThreadPalette::separator), 1);
}
