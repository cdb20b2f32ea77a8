#include "strip/MacStripLiveView.h"

#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassRim.h"
#include "design/MacPanelBackdrop.h"
#include "design/MacSecondaryButtonStyle.h"
#include "design/MacSymbol.h"
#include "live/MacHubModel.h"
#include "platform/StringTable.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPinButton.h"
#include "shell/MacStripSurface.h"
#include "speaker/MacGlowVisualModel.h"
#include "speaker/MacPortraitArtwork.h"
#include "speaker/MacPortraitFace.h"
#include "strip/MacFloatingWindow.h"
#include "strip/MacStripController.h"
#include "strip/MacStripModel.h"
#include "talk/MacPushToTalk.h"

#include <QHBoxLayout>
#include <QStackedLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int FaceSide = 34;
constexpr int RowSpacing = 8;
constexpr int ControlSpacing = 5;
constexpr QMargins RowPadding(16, 8, 10, 8);
// The body follows the surface's rounded corners.
constexpr qreal BodyRadius = MacStripSurface::CornerRadius;

const char* const StripTable = "MacStrip";

}  // namespace

MacStripLiveView::MacStripLiveView(Models models, Inputs inputs, std::unique_ptr<MacGlowVisualModel> glowVisuals,
                                   QWidget* parent)
    : QWidget(parent), m_models(models), m_inputs(std::move(inputs)), m_glowVisuals(glowVisuals.release())
{
    m_glowVisuals->setParent(this);
    setObjectName(u"stripLive"_s);
    setAccessibleName(u"Corvane"_s);
    m_backdrop = new MacPanelBackdrop(nullptr, this);
    m_backdrop->setCornerRadius(BodyRadius);
    m_rim = new MacGlassRim(this);
    m_rim->setCornerRadius(BodyRadius);
    m_rim->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(RowPadding);
    row->setSpacing(RowSpacing);

    m_face = new MacButton(QString(), MacSecondaryButtonStyle{.icon = true}, this);
    m_face->setObjectName(u"strip-talk"_s);
    m_face->setFixedSize(FaceSide, FaceSide);
    m_face->setAccessibleName(localized("Tap to talk", StripTable));
    m_face->setAccessibleDescription(localized("Tap to record, or hold and release.", StripTable));
    (new QStackedLayout(m_face))->addWidget(new MacPortraitFace(MacPortraitArtwork::shared(), m_face));
    connect(m_face, &QAbstractButton::clicked, this, [this] { m_models.model.hooks().talk(); });
    row->addWidget(m_face);
    row->addStretch(1);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(ControlSpacing);
    m_pin = new MacPinButton(u"strip-pin"_s, this);
    connect(m_pin, &QAbstractButton::clicked, this, [this] { m_models.model.hooks().pin(); });
    controls->addWidget(m_pin);
    m_expand = new MacButton(QString(), MacSecondaryButtonStyle{.icon = true}, this);
    m_expand->setObjectName(u"strip-expand"_s);
    m_expand->setIcon(macSymbol(u"arrow.up.left.and.arrow.down.right"_s));
    m_expand->setAccessibleName(localized("Expand", StripTable));
    m_expand->setAccessibleDescription(localized("Opens the full Corvane panel", StripTable));
    m_expand->setToolTip(localized("Expand to the full panel", StripTable));
    connect(m_expand, &QAbstractButton::clicked, this, [this] { m_models.model.hooks().expand(); });
    MacInteractiveRegions::setInteractive(m_expand);
    // A pinned strip has no Expand, yet its place stays empty: the pin keeps still under the
    // pointer, so a second click on it unpins.
    QSizePolicy expandPolicy = m_expand->sizePolicy();
    expandPolicy.setRetainSizeWhenHidden(true);
    m_expand->setSizePolicy(expandPolicy);
    controls->addWidget(m_expand);
    row->addLayout(controls);

    // canTalk reads the pairing, the reachability and the hub's sessions.
    connect(&m_models.hub, &MacHubModel::pairingChanged, this, &MacStripLiveView::refresh);
    connect(&m_models.hub, &MacHubModel::reachableChanged, this, &MacStripLiveView::refresh);
    connect(&m_models.hub, &MacHubModel::sessionsChanged, this, &MacStripLiveView::refresh);
    connect(&m_models.talk, &MacPushToTalk::changed, this, &MacStripLiveView::refresh);
    connect(&m_models.model, &MacStripModel::pinnedChanged, this, &MacStripLiveView::refresh);
    connect(&m_models.model, &MacStripModel::hoveringChanged, this, &MacStripLiveView::refresh);
    connect(&m_models.model, &MacStripModel::keyChanged, this, &MacStripLiveView::refresh);
    MacEnvironment::observe(this, [this] {
        m_lowResource = MacEnvironment::value<MacLowResourceKey>(this);
        m_backdrop->setLevel(MacEnvironment::value<MacGlassKey>(this));
    });
    refresh();
}

bool MacStripLiveView::faceEnabled(MacTalkPhase phase, bool canTalk)
{
    const bool idle = phase == MacTalkPhase::idle || phase == MacTalkPhase::notice;
    return !idle || canTalk;
}

void MacStripLiveView::setExtraSessions(QList<SessionCard> sessions)
{
    m_inputs.extraSessions = std::move(sessions);
}

void MacStripLiveView::setMachines(QList<MachineInfo> machines)
{
    m_inputs.machines = std::move(machines);
}

QSize MacStripLiveView::sizeHint() const
{
    return MacStripController::StripSize.toSize();
}

void MacStripLiveView::resizeEvent(QResizeEvent*)
{
    // Behind the controls, the body; the rim over its edge takes no clicks.
    m_backdrop->setGeometry(rect());
    m_backdrop->lower();
    m_rim->setGeometry(rect());
    m_rim->raise();
    reportRegions();
}

bool MacStripLiveView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The layout has just placed the controls again.
    if (event->type() == QEvent::LayoutRequest)
        reportRegions();
    return handled;
}

void MacStripLiveView::reportRegions()
{
    // The strip window's click-through keeps these clickable while pinned, in the window's
    // coordinates.
    const QPointF offset = mapTo(window(), QPoint(0, 0));
    QList<QRectF> regions = MacInteractiveRegions::collect(*this);
    for (QRectF& region : regions)
        region.translate(offset);
    m_models.model.hooks().regions(regions);
}

void MacStripLiveView::refresh()
{
    const MacStripModel& model = m_models.model;
    const bool focused = !model.pinned() && (model.key() || model.hovering());
    m_backdrop->setFocused(focused);
    MacEnvironment::write<MacPanelFocusedKey>(this, focused);
    m_face->setEnabled(faceEnabled(m_models.talk.phase(), m_inputs.canTalk()));
    const bool pinned = m_models.model.pinned();
    m_pin->setPinned(pinned);
    m_pin->setRevealed(m_models.model.hovering());
    m_expand->setVisible(!pinned);
    // A pinned strip's face takes no clicks.
    MacInteractiveRegions::setInteractive(m_face, !pinned);
    reportRegions();
}
