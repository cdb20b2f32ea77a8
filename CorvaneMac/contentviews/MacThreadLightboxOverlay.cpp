/*
 * Shows one thread image over a dark backdrop, with a toolbar for zooming, copying and closing.
 * The buttons and a double click on the image compute the next zoom with small static functions
 * and pass it to setZoom(), the one place that updates the stored zoom, the percentage, the
 * buttons and the image area together. Closing is only requested by signal: the overlay neither
 * hides nor deletes itself. Mouse presses, releases and wheel turns that reach it are accepted, so
 * they do not travel on to its parent.
 */
#include "contentviews/MacThreadLightboxOverlay.h"

#include "contentviews/MacCopyButton.h"
#include "contentviews/detail/LightboxImageArea.h"
#include "contentviews/detail/LightboxLabels.h"
#include "design/AccessibleFactory.h"
#include "design/ControlPainting.h"
#include "design/MacButton.h"
#include "design/MacControlState.h"
#include "design/MacSymbol.h"
#include "platform/StringTable.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Starting from 1.0, steps of 0.5 and the double click's 1.0 and 2.0 keep the overlay's zoom on
// multiples of 0.5. Doubles hold these exactly, so setZoom() can compare with the limits directly.
constexpr double ZoomStep = 0.5;
// A double click zooms out from here on, and in below it.
constexpr double ZoomedInFrom = 1.25;
constexpr double DoubleClickZoom = 2.0;
constexpr int IconButtonSide = 26;

QColor white(qreal opacity)
{
    return withOpacity(Qt::white, opacity);
}

// Hundredths, halves away from zero.
double roundedToHundredths(double zoom)
{
    // For example, 1.237 becomes 123.7, rounds to 124 and comes back as 1.24.
    return std::round(zoom * 100) / 100;
}

// The zoom and close buttons: a white symbol on a faint rounded square, dimmed when disabled.
MacButtonFace iconButtonFace(const MacButtonState& state, const MacControlEnvironment&)
{
    MacButtonFace face;
    face.font = macFont(11.5, QFont::DemiBold);
    face.label = white(state.enabled ? 0.95 : 0.35);
    face.minimumWidth = IconButtonSide;
    face.minimumHeight = IconButtonSide;
    face.cornerRadius = 6;
    face.fill = white(state.enabled ? 0.14 : 0.04);
    return face;
}

// The button has a symbol but no text, so the accessible name is what tells a screen reader its
// purpose.
MacButton* iconButton(const QString& symbol, const char* label, QWidget* parent)
{
    auto* button = new MacButton(QString(), &iconButtonFace, parent);
    button->setIcon(macSymbol(symbol));
    button->setAccessibleName(localized(label));
    return button;
}

// The zoom controls' capsule.
class ZoomCapsule final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ControlPainting::fillCapsule(painter, rect(), white(0.12));
    }
};

// The toolbar's band.
class ToolbarBand final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // An alpha of 128 out of 255 is about half black; it lies over the overlay's own backdrop,
    // which makes the band darker than the rest.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 128)); }
};

}  // namespace

// The area takes its image from m_item, not from the parameter, which has been moved from by then;
// this relies on m_item being declared before m_area. The area and the labels are created without
// a parent and get one when their layouts take them in. setZoom() comes last because it uses the
// toolbar's controls and the area.
MacThreadLightboxOverlay::MacThreadLightboxOverlay(MacThreadLightboxItem item, QWidget* parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_area(new LightboxImageArea(m_item.image))
{
    registerAccessibleInterface<MacThreadLightboxOverlay, GroupAccessible>();
    setObjectName(u"thread-lightbox"_s);
    setAccessibleName(m_item.title);
    buildToolbar();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_toolbar);
    column->addWidget(m_area, 1);
    connect(m_area, &LightboxImageArea::backdropClicked, this, &MacThreadLightboxOverlay::closeRequested);
    connect(m_area, &LightboxImageArea::imageDoubleClicked, this, &MacThreadLightboxOverlay::toggleZoom);
    setZoom(MinimumZoom);
}

void MacThreadLightboxOverlay::buildToolbar()
{
    m_toolbar = new ToolbarBand(this);
    m_title = new LightboxLabel(LightboxLabel::Kind::middleElided, macFont(12, QFont::DemiBold), Qt::white);
    m_title->setText(m_item.title);

    auto* capsule = new ZoomCapsule(m_toolbar);
    m_zoomOut = iconButton(u"minus.magnifyingglass"_s, "Zoom out", capsule);
    m_percent = new LightboxLabel(LightboxLabel::Kind::centredNumber, macFont(10.5, QFont::DemiBold), white(0.9), 34);
    m_zoomIn = iconButton(u"plus.magnifyingglass"_s, "Zoom in", capsule);
    auto* zoom = new QHBoxLayout(capsule);
    zoom->setContentsMargins(6, 3, 6, 3);
    zoom->setSpacing(4);
    zoom->addWidget(m_zoomOut);
    zoom->addWidget(m_percent);
    zoom->addWidget(m_zoomIn);
    connect(m_zoomOut, &QAbstractButton::clicked, this, &MacThreadLightboxOverlay::zoomOut);
    connect(m_zoomIn, &QAbstractButton::clicked, this, &MacThreadLightboxOverlay::zoomIn);

    m_copy = new MacCopyButton(m_toolbar);
    m_copy->setObjectName(u"lightbox-copy"_s);
    m_copy->setAccessibleName(localized("Copy image"));
    m_copy->setLook({.symbolPoints = 10.5,
                     .font = macFont(11, QFont::DemiBold),
                     .spacing = 4,
                     .horizontalPadding = 9,
                     .verticalPadding = 0,
                     .minimumHeight = IconButtonSide,
                     .cornerRadius = 7,
                     .fill = white(0.16),
                     .label = Qt::white,
                     .copiedLabel = Qt::white});
    connect(m_copy, &QAbstractButton::clicked, this, &MacThreadLightboxOverlay::copy);

    m_close = iconButton(u"xmark"_s, "Close image preview", m_toolbar);
    m_close->setObjectName(u"lightbox-close"_s);
    connect(m_close, &QAbstractButton::clicked, this, &MacThreadLightboxOverlay::closeRequested);

    auto* row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(12, 9, 12, 9);
    row->setSpacing(8);
    // The title alone has a stretch factor, so it takes the spare width and keeps the controls at
    // the far end.
    row->addWidget(m_title, 1);
    row->addSpacing(4);
    row->addWidget(capsule);
    row->addWidget(m_copy);
    row->addWidget(m_close);
}

double MacThreadLightboxOverlay::zoomedIn(double zoom)
{
    // The limit is applied after rounding: 1.0 gives 1.5, and 3.8 would give 4.3 and is held at
    // 4.0.
    return std::min(roundedToHundredths(zoom + ZoomStep), MaximumZoom);
}

double MacThreadLightboxOverlay::zoomedOut(double zoom)
{
    // Likewise downwards: 2.0 gives 1.5, and 1.2 would give 0.7 and is held at 1.0.
    return std::max(roundedToHundredths(zoom - ZoomStep), MinimumZoom);
}

double MacThreadLightboxOverlay::doubleClicked(double zoom)
{
    // The comparison is strict: 1.0 and 1.25 go to 2.0, while 1.5 and 4.0 go back to 1.0.
    return zoom > ZoomedInFrom ? MinimumZoom : DoubleClickZoom;
}

QString MacThreadLightboxOverlay::percentText(double zoom)
{
    // Rounding matters because a product can fall just short of a whole number: 1.15 * 100 is
    // slightly under 115 in doubles, and cutting it off would read 114%.
    return QString::number(std::lround(zoom * 100)) + u'%';
}

void MacThreadLightboxOverlay::zoomIn()
{
    setZoom(zoomedIn(m_zoom));
}

void MacThreadLightboxOverlay::zoomOut()
{
    setZoom(zoomedOut(m_zoom));
}

void MacThreadLightboxOverlay::toggleZoom()
{
    setZoom(doubleClicked(m_zoom));
}

void MacThreadLightboxOverlay::setZoom(double zoom)
{
    // Clamping comes first, so the text, the buttons and the area all see the same value. At 1.0
    // zooming out is disabled, at 4.0 zooming in.
    m_zoom = std::clamp(zoom, MinimumZoom, MaximumZoom);
    m_percent->setText(percentText(m_zoom));
    m_zoomOut->setEnabled(m_zoom > MinimumZoom);
    m_zoomIn->setEnabled(m_zoom < MaximumZoom);
    m_area->setZoom(m_zoom);
}

void MacThreadLightboxOverlay::copy()
{
    // Presses do not extend one another: after presses at 0 and 1000 ms, the first timer ends the
    // copied state at 1500 ms, and the second, at 2500 ms, finds it already off.
    QGuiApplication::clipboard()->setImage(m_item.image);
    setCopied(true);
    // Each press resets on its own; the timer goes with the overlay.
    QTimer::singleShot(CopiedFor, this, [this] { setCopied(false); });
}

void MacThreadLightboxOverlay::setCopied(bool copied)
{
    m_copied = copied;
    m_copy->setCopied(copied);
}

void MacThreadLightboxOverlay::paintEvent(QPaintEvent*)
{
    // 255 * 0.84 is 214.2, so the alpha is 214 and the thread stays faintly visible.
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, int(std::round(255 * 0.84))));
}

void MacThreadLightboxOverlay::mousePressEvent(QMouseEvent* event)
{
    // The overlay covers the thread: nothing under it takes a click meant for it.
    event->accept();
}

void MacThreadLightboxOverlay::wheelEvent(QWheelEvent* event)
{
    // An ignored wheel event would go on to the parent widget, which could then scroll behind the
    // overlay.
    event->accept();
}

void MacThreadLightboxOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the backdrop itself reaches here: the toolbar and the image area take their own clicks.
    event->accept();
    // The widget that took the press also gets the release when the pointer has left it, hence the
    // test against rect(). A plain QWidget ignores mouse events, so a click on the band between
    // its controls can arrive here; the geometry test keeps it from closing the overlay. Both
    // tests use overlay coordinates, which fits because the toolbar is a direct child.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && !m_toolbar->geometry().contains(event->position().toPoint()))
        Q_EMIT closeRequested();
}
