/*
 * Draws the speaker picker's floating card and keeps what it shows in step with the hub. The popup
 * paints shadow, surface and border itself, beneath a child widget that lays out the caption, the
 * notice and the rows; the layout margins from shadowRoom() hold that child away from the edges.
 * Changes of the hub state or the environment end in refresh(), which reads the state through the
 * rows. The rows' callback leads to collapsed(), which hands focus on through the panel state.
 */
#include "home/MacSpeakerPickerPopup.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassTextShadow.h"
#include "design/MacPanelEdgeMask.h"
#include "design/MacSoftBlur.h"
#include "design/MacSymbolLabel.h"
#include "design/MacTextLabel.h"
#include "home/MacOutputRows.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPanelEnvironmentKeys.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr const char* PolishTable = "MacPolish";
constexpr int Padding = 10;
constexpr int Spacing = 6;
constexpr qreal CaptionPoints = 11.5;
constexpr qreal NoticePoints = 12;
constexpr double GlassFloor = 0.88;
constexpr qreal ShadowOpacity = 0.28;
constexpr qreal ShadowRadius = 12;
constexpr qreal ShadowLift = 3;

class PopupAccessible final : public QAccessibleWidget {
public:
    explicit PopupAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}
};

}  // namespace

MacSpeakerPickerPopup::MacSpeakerPickerPopup(MacHubModel* hub, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_content(new QWidget(this))
    , m_caption(new MacTextLabel(localized("Speaker output", PolishTable), MacTextLabel::Font::callout,
                                 MacPalette::inkSecondary))
    , m_empty(new MacSymbolLabel(u"speaker.slash"_s, localized("No speakers connected"),
                                 {NoticePoints, QFont::Normal, 6, false}))
{
    registerAccessibleInterface<MacSpeakerPickerPopup, PopupAccessible>();
    setObjectName(u"speaker-picker-popup"_s);
    setAccessibleName(localized("Speaker output", PolishTable));
    m_content->setObjectName(u"speaker-picker-card"_s);
    m_content->setMaximumWidth(MaximumWidth);
    MacInteractiveRegions::setInteractive(m_content);

    m_caption->sized(CaptionPoints, QFont::DemiBold).unscaled();
    m_caption->setContentsMargins(6, 2, 6, 0);
    m_empty->setObjectName(u"speaker-none"_s);
    m_empty->setContentsMargins(6, 4, 6, 4);
    // The callback handed to the rows goes through a guarded pointer, so a call that comes after
    // the popup has gone does nothing.
    const QPointer<MacSpeakerPickerPopup> self(this);
    m_rows = new MacOutputRows(hub, [self](bool fromKeyboard) {
        if (self)
            self->collapsed(fromKeyboard);
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(shadowRoom());
    outer->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(Padding, Padding, Padding, Padding);
    column->setSpacing(Spacing);
    column->addWidget(m_caption);
    column->addWidget(m_empty);
    column->addWidget(m_rows);

    // refresh() dereferences the rows and the notice, so this connection and the observer below
    // are made only after both exist.
    connect(hub, &MacHubModel::stateChanged, this, &MacSpeakerPickerPopup::refresh);
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        MacGlassTextShadow::apply(m_content, m_environment.glass);
        refresh();
    });
}

double MacSpeakerPickerPopup::fillOpacity(const MacGlassLevel& glass)
{
    return glassFillOpacity(glass, GlassFloor);
}

void MacSpeakerPickerPopup::refresh()
{
    const std::optional<HubState>& state = m_rows->state();
    const bool noDevices = !state || state->devices.isEmpty();
    m_empty->setVisible(noDevices);
    m_rows->setVisible(!noDevices || !state->speaker.isEmpty());
}

// Focus is asked for by id in the panel state, and the speaker section's button answers. After a
// choice by pointer with no screen reader running, nothing is asked and focus stays as it is.
void MacSpeakerPickerPopup::collapsed(bool fromKeyboard)
{
    MacPanelState* panel = MacEnvironment::value<MacPanelStateKey>(this);
    const ScreenReaderStatus* screenReader = MacEnvironment::value<MacScreenReaderKey>(this);
    const bool readerRuns = screenReader && screenReader->running();
    if (panel && (fromKeyboard || readerRuns))
        panel->setFocusID(u"speaker-fold"_s);
}

// The blur's reach is rounded up so that its faint rim is not cut off. The shadow is drawn 3
// points higher than the card, so the top needs 3 more and the bottom 3 less, though not below
// zero: a reach of 10 gives left 10, top 13, right 10, bottom 7.
QMargins MacSpeakerPickerPopup::shadowRoom()
{
    const int reach = int(std::ceil(MacSoftBlur::reach(ShadowRadius / 2)));
    return {reach, reach + int(ShadowLift), reach, std::max(0, reach - int(ShadowLift))};
}

QRect MacSpeakerPickerPopup::card() const
{
    return m_content->geometry();
}

// The shadow is drawn once for each place of the card, not on every paint.
void MacSpeakerPickerPopup::drawShadow()
{
    const qreal ratio = devicePixelRatioF();
    m_shadowCard = card();
    // The image is sized in device pixels and then told its ratio, so the drawing below can stay
    // in widget coordinates: a popup of 300 by 200 at ratio 2 gets 600 by 400 pixels.
    m_shadow = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    m_shadow.setDevicePixelRatio(ratio);
    m_shadow.fill(Qt::transparent);
    if (size().isEmpty())
        return;
    QPainter painter(&m_shadow);
    painter.setRenderHint(QPainter::Antialiasing);
    MacSoftBlur::drawShadow(painter, MacPanelEdgeMask::roundedRect(QRectF(m_shadowCard), CornerRadius),
                            QColor::fromRgbF(0, 0, 0, ShadowOpacity), ShadowRadius / 2, QPointF(0, -ShadowLift));
}

void MacSpeakerPickerPopup::mousePressEvent(QMouseEvent* event)
{
    if (!card().contains(event->position().toPoint()))
        Q_EMIT pressedOutside();
    // Accepting the press wherever it lands keeps Qt from passing it on to the parent widget.
    event->accept();
}

void MacSpeakerPickerPopup::paintEvent(QPaintEvent*)
{
    const MacControlEnvironment& environment = m_environment;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The cached shadow fits one card rectangle and one size in device pixels, so a move to a
    // screen with another ratio redraws it as well. Its colour is fixed, so a change of palette or
    // glass needs no new image.
    if (m_shadowCard != card() || m_shadow.size() != size() * devicePixelRatioF())
        drawShadow();
    painter.drawImage(QPointF(0, 0), m_shadow);
    const QRectF shape = card();
    painter.fillPath(MacPanelEdgeMask::roundedRect(shape, CornerRadius),
                     withOpacity(environment.colour(MacPalette::elevated), fillOpacity(environment.glass)));
    // The outline runs half a point inside the card with a radius half a point smaller (11.5
    // instead of 12), so the one-point stroke centred on it stays within the card's edge and
    // follows the same corners.
    painter.setPen(QPen(environment.colour(MacPalette::separator), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(MacPanelEdgeMask::roundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), CornerRadius - 0.5));
}
