/*
 * Builds a page's scrolling column and moves it so that a requested control comes into the middle.
 * Pages add sections to the column, and the panel state found through the environment supplies
 * focus ids, which go through focusRequested to centre and then to centreIn. The first show
 * applies the id the panel already holds, and later ones arrive by signal. With edge fades on, an
 * opacity mask lies over the viewport and is rebuilt on each resize.
 */
#include "home/MacPageBody.h"

#include "design/LayoutMetrics.h"
#include "design/MacEnvironment.h"
#include "shell/MacPanelEnvironmentKeys.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

MacPageBody::MacPageBody(bool edgeFades, QWidget* parent)
    : QScrollArea(parent)
    , m_edgeFades(edgeFades)
{
    setObjectName(u"page-body"_s);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The page's glass shows through the body.
    viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    const int padding = LayoutMetrics::pixels(Padding);
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(LayoutMetrics::pixels(Spacing));
    m_column->setAlignment(Qt::AlignTop);
    setWidget(content);
    content->setAutoFillBackground(false);  // after setWidget, which turns it on
    if (m_edgeFades) {
        m_fades = new QGraphicsOpacityEffect(viewport());
        m_fades->setOpacity(1);  // only the mask fades
        viewport()->setGraphicsEffect(m_fades);
        placeFades();
    }
    MacEnvironment::observe(this, [this] { followPanel(MacEnvironment::value<MacPanelStateKey>(this)); });
}

void MacPageBody::addSection(QWidget* section)
{
    m_column->addWidget(section);
}

void MacPageBody::followPanel(MacPanelState* panel)
{
    // The signal is connected only when follow answers true for a panel that is not null, so a
    // repeated environment notice need not add a second connection.
    if (MacEnvironment::follow(m_panel, panel, this) && panel)
        connect(panel, &MacPanelState::focusIDChanged, this, &MacPageBody::focusRequested);
}

void MacPageBody::focusRequested(const std::optional<QString>& id)
{
    if (id)
        centre(*id);
}

bool MacPageBody::centre(const QString& id)
{
    const QWidget* target = widget()->findChild<QWidget*>(id);
    if (!target)
        return false;
    centreIn(*this, *target);
    return true;
}

void MacPageBody::centreIn(QScrollArea& area, const QWidget& target)
{
    QWidget* content = area.widget();
    // The request may come before the content took the height its parts need, or before it was
    // laid out: the area is asked to fit its content first.
    QEvent request(QEvent::LayoutRequest);
    // sendEvent delivers at once, so the geometry and the scroll range read below are already
    // brought up to date.
    QCoreApplication::sendEvent(&area, &request);
    if (QLayout* layout = content->layout())
        layout->activate();
    const int middle = target.mapTo(content, target.rect().center()).y();
    QScrollBar* bar = area.verticalScrollBar();
    // With a middle at 500 and a viewport 300 high the bar goes to 350, or to 300 if that is its
    // maximum; a middle at 40 gives -110 and stays at the minimum.
    bar->setValue(std::clamp(middle - area.viewport()->height() / 2, bar->minimum(), bar->maximum()));
}

void MacPageBody::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (m_panel)
        focusRequested(m_panel->focusID());
}

void MacPageBody::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    placeFades();
}

void MacPageBody::placeFades()
{
    if (!m_fades)
        return;
    const qreal height = std::max(1, viewport()->height());
    // At a height of 200 the edge is 0.05, so the stops are 0.05 and 0.95. Below 20 the cap of 0.5
    // keeps the two black stops from crossing, and the least height of 1 avoids dividing by zero.
    const qreal edge = std::min(FadeLength / height, 0.5);
    QLinearGradient mask(0, 0, 0, height);
    mask.setColorAt(0, Qt::transparent);
    mask.setColorAt(edge, Qt::black);
    mask.setColorAt(1 - edge, Qt::black);
    mask.setColorAt(1, Qt::transparent);
    m_fades->setOpacityMask(mask);
}
