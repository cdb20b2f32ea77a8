#include "shell/MacPanelController.h"

#include "design/MacAppearancePreferences.h"
#include "platform/UserDefaults.h"
#include "platform/X11Stacking.h"
#include "platform/X11WindowHints.h"
#include "shell/CorvanePanel.h"
#include "shell/MacPanelCover.h"
#include "shell/MacPanelGeometry.h"
#include "shell/MacPanelState.h"
#include "shell/MacScreenSpace.h"
#include "shell/MacStripPrefs.h"
#include "shell/YUpRect.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A panel half off a screen edge by up to this much still counts as on the screen.
constexpr int ScreenSlack = 8;
constexpr double FrameTolerance = 0.5;
constexpr auto ClickThroughSettle = std::chrono::milliseconds(220);

bool differs(const QRectF& a, const QRectF& b)
{
    return std::abs(a.x() - b.x()) > FrameTolerance || std::abs(a.y() - b.y()) > FrameTolerance
           || std::abs(a.width() - b.width()) > FrameTolerance || std::abs(a.height() - b.height()) > FrameTolerance;
}

QSize wholeSize(QSizeF size)
{
    return QSize(int(std::lround(size.width())), int(std::lround(size.height())));
}

QList<MacScreenArea> screenAreas()
{
    const QList<QRectF> frames = MacScreenSpace::screenFrames();
    const QList<QRectF> visible = MacScreenSpace::visibleFrames();
    QList<MacScreenArea> areas;
    for (qsizetype index = 0; index < frames.size() && index < visible.size(); ++index)
        areas.append({frames[index], visible[index]});
    return areas;
}

}  // namespace

MacPanelController::MacPanelController(MacPanelState& state, MacAppearancePreferences& appearance,
                                       MacStripPrefs& stripPrefs, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_appearance(appearance)
    , m_stripPrefs(stripPrefs)
    , m_pointerDispatch(clock)
    , m_appliedUIScale(appearance.uiScale())
{
    // The level, click-through and pin reactions read the state after its change.
    for (const auto changed : {&MacPanelState::pinChanged, &MacPanelState::visibleChanged,
                               &MacPanelState::detachedChanged, &MacPanelState::pairingWorkChanged,
                               &MacPanelState::modalOpenChanged})
        connect(&m_state, changed, this, &MacPanelController::panelPinChanged, Qt::QueuedConnection);
    connect(&m_state, &MacPanelState::sheetChanged, this, &MacPanelController::panelPinChanged, Qt::QueuedConnection);
    connect(&m_state, &MacPanelState::entriesChanged, this, &MacPanelController::panelPinChanged, Qt::QueuedConnection);
    const auto watchScreen = [this](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, &MacPanelController::placePanel);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen* screen) {
        watchScreen(screen);
        placePanel();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &MacPanelController::placePanel, Qt::QueuedConnection);
}

MacPanelController::~MacPanelController()
{
    delete m_panel;
}

void MacPanelController::install(MacPanelHooks hooks)
{
    m_hooks = std::move(hooks);
}

MacPanelStateHooks MacPanelController::panelStateHooks()
{
    const QPointer<MacPanelController> self(this);
    MacPanelStateHooks hooks;
    hooks.raise = [self] {
        if (self)
            self->showPanel(false);
    };
    hooks.raisePassively = [self] {
        if (self)
            self->showPanel(true);
    };
    hooks.hide = [self] {
        if (self)
            self->hide();
    };
    hooks.canCommit = [self] { return self && self->canCommit(); };
    hooks.canKeepPassiveReview = [self] {
        return self && self->m_hooks.countdownRunning() && self->panelUnobstructed();
    };
    hooks.confirmationInput = [self] {
        return self ? self->m_pointerDispatch.confirmationInput()
                    : MacPanelState::ConfirmationInput::pointer(std::nullopt);
    };
    return hooks;
}

// Presentation --------------------------------------------------------------------------------

void MacPanelController::ensurePanel()
{
    if (m_panel)
        return;
    m_panel = new CorvanePanel;
    m_panel->setMinimumSize(wholeSize(panelMinSize(m_appliedUIScale)));
    m_panel->setMaximumSize(wholeSize(panelMaxSize(m_appliedUIScale)));
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_hooks.makeContent) {
        if (QWidget* content = m_hooks.makeContent())
            layout->addWidget(content);
    }
    m_hooks.windowMade(*m_panel);
    connectPanel();
    applyPanelLevel();
}

void MacPanelController::connectPanel()
{
    const QPointer<MacPanelController> self(this);
    CorvanePanelHooks hooks;
    hooks.keyBlocked = [self] { return self && self->panelClickThroughAllowed(); };
    hooks.editsThreadDraft = [self] { return self && self->m_hooks.editsThreadDraft(); };
    hooks.onSendThreadDraft = [self] { return self && self->m_hooks.sendThreadDraft(); };
    hooks.onPasteImage = [self] { return self && self->m_hooks.pasteImage(); };
    m_panel->install(std::move(hooks));
    connect(m_panel, &CorvanePanel::becameKey, this, &MacPanelController::becameKey);
    connect(m_panel, &CorvanePanel::resignedKey, this, &MacPanelController::resignedKey);
    connect(m_panel, &CorvanePanel::exposureChanged, this, &MacPanelController::exposureChanged);
    connect(m_panel, &CorvanePanel::closing, this, &MacPanelController::closing);
    connect(m_panel, &CorvanePanel::moved, this, &MacPanelController::moved);
    connect(m_panel, &CorvanePanel::resized, this, &MacPanelController::resized);
    connect(m_panel, &CorvanePanel::pointerEvent, this, [this](Qt::MouseButton button, bool mouseDown, quint64 time) {
        m_pointerDispatch.dispatch(quintptr(m_panel->winId()), button, mouseDown, time);
    });
}

void MacPanelController::showPanel(bool passive)
{
    ensurePanel();
    if (m_hooks.stripVisible())
        m_hooks.hideStrip();
    UserDefaults& defaults = m_stripPrefs.defaults();
    if (!passive && defaults.boolValue(MacStripPrefs::StripCollapsedKey).valueOr(false)) {
        defaults.setBool(MacStripPrefs::StripCollapsedKey, false);
        m_appearance.setPanelLayout(m_appearance.expandedLayout());
    }
    if (m_state.occluded())
        m_state.setOccluded(false);
    const bool keepsPlace = m_panel->isVisible() && onSomeScreen();
    if (!passive) {
        m_panel->setPassive(false);
        m_state.setFocused(true);
        if (!keepsPlace)
            placePanel();
        orderFront();
        if (m_panel->canBecomeKey())
            m_panel->activateWindow();
        return;
    }
    if (m_panel->isKey())
        return;
    m_pointerDispatch.clear();
    m_panel->setPassive(true);
    if (!keepsPlace)
        placePanel();
    orderFront();
    m_hooks.syncEscape();
}

void MacPanelController::orderFront()
{
    const bool mapping = !m_panel->isVisible();
    m_panel->show();
    m_panel->raise();
    // Mapping replaces the window-manager state the hidden window carried: ask again.
    if (mapping) {
        m_appliedSticky.reset();
        applyPanelLevel();
    }
}

void MacPanelController::hide()
{
    m_hooks.releaseEscape();
    m_state.setFocused(false);
    if (m_panel)
        m_panel->hide();
}

bool MacPanelController::onSomeScreen() const
{
    const QRect frame = m_panel->geometry();
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(frame))
            return true;
    }
    return false;
}

bool MacPanelController::panelVisible() const
{
    return m_panel && m_panel->isVisible();
}

bool MacPanelController::panelUnobstructed() const
{
    if (!m_panel || !m_hooks.screenKnownUnlocked())
        return false;
    if (!m_panel->isVisible() || !m_panel->isExposed() || !X11WindowHints::onCurrentDesktop(*m_panel->windowHandle()))
        return false;
    const QRect frame = m_panel->geometry();
    const auto screens = QGuiApplication::screens();
    const bool onScreen = std::any_of(screens.begin(), screens.end(), [&frame](const QScreen* screen) {
        return screen->geometry().adjusted(-ScreenSlack, -ScreenSlack, ScreenSlack, ScreenSlack).contains(frame);
    });
    if (!onScreen || m_state.sheet() || m_hooks.menuTracking())
        return false;
    const WId id = m_panel->winId();
    if (id < 1 || id > 0xFFFFFFFFu)
        return false;
    const auto above = X11Stacking::windowsAbove(*m_panel->windowHandle());
    const auto rect = X11Stacking::rootGeometry(*m_panel->windowHandle());
    return above && rect && panelUncovered(*above, QRectF(*rect));
}

bool MacPanelController::canCommit() const
{
    return m_panel && m_panel->isKey() && m_hooks.screenKnownUnlocked();
}

// Window events -------------------------------------------------------------------------------

void MacPanelController::becameKey()
{
    m_state.setFocused(true);
    m_state.clearShortcutOpenedHidden();
    m_hooks.setPanelIsKey(true);
    m_hooks.releaseEscape();
}

void MacPanelController::resignedKey()
{
    m_pointerDispatch.clear();
    m_hooks.setPanelIsKey(false);
    if (m_hooks.voiceCaptureActive() && !m_hooks.screenKnownUnlocked())
        m_hooks.interruptTalk();
    if (m_hooks.menuTracking()) {
        m_hooks.pauseAutoSend();
        return;
    }
    m_state.setFocused(false);
    if (!m_state.hooks().canKeepPassiveReview())
        m_state.hooks().pauseReview();
    m_state.setSpeakerPickerOpen(false);
    m_state.setSpeakersExpanded(false);
    m_hooks.syncEscape();
}

void MacPanelController::exposureChanged(bool exposed)
{
    if (m_state.occluded() == exposed)
        m_state.setOccluded(!exposed);
    if (m_hooks.countdownRunning() && !panelUnobstructed() && (m_hooks.talkStartedFromShortcut() || !m_panel->isKey()))
        m_hooks.pauseAutoSend();
    m_hooks.syncEscape();
}

void MacPanelController::closing()
{
    m_hooks.releaseEscape();
    m_hooks.cancelTalkAndVoice();
    m_state.stopPairing();
    m_state.setFocused(false);
    m_state.setVisible(false);
}

bool MacPanelController::placedByProgram() const
{
    // The window manager reports our own frame changes later, once the window has them.
    return m_programmaticMove || m_panel->geometry() == m_placedGeometry;
}

void MacPanelController::moved()
{
    if (placedByProgram() || m_resizing || !panelVisible() || !(QGuiApplication::mouseButtons() & Qt::LeftButton))
        return;
    panelMovedByUser(*panelFrame());
}

void MacPanelController::resized()
{
    if (placedByProgram() || m_resizing || !panelVisible())
        return;
    savePanelFrame(*panelFrame());
}

// Geometry and persistence --------------------------------------------------------------------

std::optional<QRectF> MacPanelController::panelFrame() const
{
    if (!m_panel)
        return std::nullopt;
    return MacScreenSpace::toYUp(QRectF(m_panel->geometry()));
}

void MacPanelController::setFrame(const QRectF& frame)
{
    if (!differs(*panelFrame(), frame))
        return;
    m_placedGeometry = MacScreenSpace::toYDown(frame);
    m_programmaticMove = true;
    m_panel->setGeometry(m_placedGeometry);
    m_programmaticMove = false;
}

void MacPanelController::placePanel()
{
    if (!m_panel || m_resizing)
        return;
    MacPanelPlacement placement;
    placement.screens = screenAreas();
    placement.pinnedOrDetached = m_state.pin() || m_state.detached();
    placement.savedTopLeft = m_stripPrefs.topLeft();
    placement.size = m_stripPrefs.windowSize(m_appearance.uiScale());
    placement.anchor = m_hooks.statusAnchor();
    if (const std::optional<QRectF> frame = placedPanelFrame(placement))
        setFrame(*frame);
}

void MacPanelController::applyUIScale(double scale)
{
    const double old = m_appliedUIScale;
    m_appliedUIScale = scale;
    m_lastRescale = rescaledPanelSize(m_stripPrefs.windowSize(old), m_lastRescale, old, scale);
    m_stripPrefs.saveWindowSize(m_lastRescale->saved.width(), m_lastRescale->saved.height(), scale);
    if (m_panel) {
        // New limits may resize the window at once; that is not the user's size.
        m_programmaticMove = true;
        m_panel->setMinimumSize(wholeSize(panelMinSize(scale)));
        m_panel->setMaximumSize(wholeSize(panelMaxSize(scale)));
        m_programmaticMove = false;
    }
    placePanel();
}

bool MacPanelController::panelClickThroughAllowed() const
{
    return m_state.pin() && !m_state.sheet() && !m_state.holdsOpen();
}

void MacPanelController::applyPanelLevel()
{
    if (!m_panel)
        return;
    const bool pinned = m_state.pin();
    if (m_appliedSticky != pinned) {
        m_appliedSticky = pinned;
        X11WindowHints::setSticky(*m_panel->windowHandle(), pinned);
    }
    m_hooks.setResizeEnabled(!pinned);
    m_panel->updateKeyAcceptance();
    m_hooks.updateClickThrough(panelClickThroughAllowed() && m_state.visible() && !m_resizing,
                             m_state.visible() && m_panel->isVisible());
}

void MacPanelController::savePanelFrame(const QRectF& frame)
{
    m_stripPrefs.saveWindowSize(frame.width(), frame.height(), m_appearance.uiScale());
    if (m_state.pin() || m_state.detached())
        m_stripPrefs.saveTopLeft(yup::topLeft(frame));
}

void MacPanelController::panelMovedByUser(const QRectF& frame)
{
    m_stripPrefs.saveTopLeft(yup::topLeft(frame));
    if (!m_state.detached())
        m_state.setDetached(true);
}

void MacPanelController::panelPinChanged()
{
    const bool stored = m_stripPrefs.pinned();
    const bool pin = m_state.pin();
    if (stored != pin) {
        m_stripPrefs.savePinned(pin);
        if (panelVisible()) {
            m_stripPrefs.saveTopLeft(yup::topLeft(*panelFrame()));
            if (!pin && !m_state.detached())
                m_state.setDetached(true);
        } else if (pin && !m_stripPrefs.topLeft() && m_hooks.stripVisible()) {
            if (const auto strip = m_hooks.stripFrame())
                m_stripPrefs.saveTopLeft(yup::topLeft(*strip));
        }
        m_hooks.setStripPin(pin);
        placePanel();
        QTimer::singleShot(ClickThroughSettle, this, [this] { m_hooks.refreshClickThrough(); });
    }
    applyPanelLevel();
}

void MacPanelController::setResizing(bool resizing)
{
    m_resizing = resizing;
    applyPanelLevel();
}
