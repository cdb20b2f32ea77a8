#include "shell/MacStatusItemController.h"

#include "design/MacAppearancePreferences.h"
#include "design/MacMenuPalette.h"
#include "design/MacScrollBarStyle.h"
#include "platform/Clock.h"
#include "platform/Sleeper.h"
#include "platform/StatusItem.h"
#include "platform/StringTable.h"
#include "shell/MacScreenSpace.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int StatusImageSize = 18;
// Lets an expired request drop out of the texts at once.
constexpr double ExpiryMargin = 0.02;
// Hub data decides the wake-up; a far or odd value must neither overflow the timer nor spin.
constexpr double LongestExpiryWait = 24 * 60 * 60;
constexpr int MenuDrop = 4;

void considerExpiries(const QList<double>& expiries, double now, std::optional<double>& next)
{
    for (const double expiry : expiries) {
        if (std::isfinite(expiry) && expiry > now && (!next || expiry < *next))
            next = expiry;
    }
}

}  // namespace

MacStatusItemController::MacStatusItemController(StatusItem& item, MacPanelState& state,
                                                 MacAppearancePreferences& appearance, const Clock& clock,
                                                 Sleeper& sleeper, QObject* parent)
    : QObject(parent)
    , m_item(item)
    , m_state(state)
    , m_appearance(appearance)
    , m_clock(clock)
    , m_sleeper(sleeper)
    , m_menu(new QMenu)
{
    m_menu->setObjectName(u"status-menu"_s);
    MacScrollBarStyle::keepOwnColours(m_menu);
    m_menu->installEventFilter(this);
    connect(&m_item, &StatusItem::pressed, this, &MacStatusItemController::statusPressed);
    connect(&m_item, &StatusItem::menuRequested, this, &MacStatusItemController::showStatusMenu);
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        rebuildMenu();
        m_menuTracking = true;
    });
    // The menu took the keyboard while it was open; Escape is registered again for what is under way.
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        m_menuTracking = false;
        m_hooks.syncEscape();
    });
}

MacStatusItemController::~MacStatusItemController()
{
    m_expiryTask.cancel();
    delete m_menu;
}

void MacStatusItemController::install(MacStatusHooks hooks)
{
    m_hooks = std::move(hooks);
}

void MacStatusItemController::start()
{
    // The tray shows nothing for an item without an icon.
    refreshStatus();
    m_item.show();
}

// Glyph, texts and expiry ----------------------------------------------------------------------

void MacStatusItemController::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        refreshStatus();
    });
}

void MacStatusItemController::refreshStatus()
{
    const MacHubStatusInput hub = m_hooks.hub();
    const QDateTime date = m_clock.wallTime();
    const MacStatusSnapshot snapshot = MacStatusSnapshot::make(hub, m_hooks.talk(), m_hooks.dictating(), date);
    const double now = double(date.toMSecsSinceEpoch()) / 1000.0;
    if (snapshot != m_lastSnapshot) {
        m_lastSnapshot = snapshot;
        m_item.setIcon(statusImage(snapshot.glyph, StatusImageSize, m_item.darkBackground()));
        m_item.setToolTip(u"Corvane \u2014 "_s + snapshot.value);
    }
    scheduleExpiry(nextExpiry(now), now);
}

std::optional<double> MacStatusItemController::nextExpiry(double now) const
{
    const MacHubStatusInput hub = m_hooks.hub();
    std::optional<double> next;
    considerExpiries(hub.approvalExpiries, now, next);
    considerExpiries(hub.secretExpiries, now, next);
    return next;
}

void MacStatusItemController::scheduleExpiry(std::optional<double> next, double now)
{
    if (next == m_lastNextExpiry)
        return;
    m_lastNextExpiry = next;
    m_expiryTask.cancel();
    m_expiryTask = AsyncTask();
    if (!next)
        return;
    const double delay = std::min(*next - now + ExpiryMargin, LongestExpiryWait);
    m_expiryTask = AsyncTask::start(
        "status expiry refresh", [controller = QPointer(this), sleeper = &m_sleeper, delay](CancelToken token) {
            return wakeAtExpiry(controller, sleeper, delay, std::move(token));
        });
}

QCoro::Task<> MacStatusItemController::wakeAtExpiry(QPointer<MacStatusItemController> controller, Sleeper* sleeper,
                                                    double delay, CancelToken token)
{
    // The sleeper lives as long as the controller; without the controller it may be gone too.
    if (!controller)
        co_return;
    co_await sleeper->sleep(Sleeper::Seconds(delay), token);
    if (!controller || token.isCancelled())
        co_return;
    controller->m_lastNextExpiry.reset();
    controller->refreshStatus();
}

// Clicks ---------------------------------------------------------------------------------------

void MacStatusItemController::statusPressed()
{
    // Asked of the system: a tray click arrives without the state of the keys.
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) {
        showStatusMenu();
        return;
    }
    if (m_hooks.stripVisible()) {
        m_hooks.expandStrip();
        return;
    }
    m_state.show(MacPanelShowMode::toggle);
}

void MacStatusItemController::showStatusMenu()
{
    m_hooks.pauseAutoSend();
    if (m_hooks.micFlowActive() || m_hooks.dictating() || !m_item.visible()) {
        m_state.show(MacPanelShowMode::show);
        return;
    }
    const auto geometry = m_item.geometry();
    m_menu->popup(geometry ? geometry->bottomLeft() + QPoint(0, MenuDrop) : QCursor::pos());
}

bool MacStatusItemController::statusItemVisible() const
{
    if (!m_item.visible())
        return false;
    // A tray that keeps the item's place to itself (a StatusNotifier host) still shows it.
    const auto geometry = m_item.geometry();
    if (!geometry)
        return true;
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&geometry](const QScreen* screen) { return screen->geometry().contains(*geometry); });
}

std::optional<QRectF> MacStatusItemController::statusAnchor() const
{
    if (!statusItemVisible())
        return std::nullopt;
    if (const auto geometry = m_item.geometry())
        return MacScreenSpace::toYUp(QRectF(*geometry));
    const auto point = m_item.activationPoint();
    if (!point)
        return std::nullopt;
    const QScreen* screen = QGuiApplication::screenAt(*point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    const QRect area = screen->geometry();
    const QPoint held(std::clamp(point->x(), area.left(), area.right()), std::clamp(point->y(), area.top(), area.bottom()));
    return MacScreenSpace::toYUp(QRectF(held, QSizeF(0, 0)));
}

// The menu -------------------------------------------------------------------------------------

void MacStatusItemController::rebuildMenu()
{
    m_menu->clear();
    delete m_scaleMenu;
    m_keyEquivalents.clear();
    const SystemAppearance system = m_hooks.appearance();
    m_menu->setPalette(macMenuPalette(m_appearance.theme(), {system.colourScheme, system.increasedContrast}));
    for (const MacStatusMenuAction action : m_state.statusMenuActions(m_hooks.hub().paired)) {
        if (action == MacStatusMenuAction::quit)
            m_menu->addSeparator();
        QAction* item = m_menu->addAction(statusMenuTitle(action), this, [this, action] { perform(action); });
        if (action == MacStatusMenuAction::settings)
            giveKeyEquivalent(item, MacKeyEquivalent::settings);
        if (action == MacStatusMenuAction::quit)
            giveKeyEquivalent(item, MacKeyEquivalent::quit);
        if (action == MacStatusMenuAction::open)
            addFloatingItems();
        if (action == MacStatusMenuAction::keepOpen) {
            item->setCheckable(true);
            item->setChecked(m_state.pin());
            if (!m_state.holdsOpen())
                addScaleMenu();
        }
    }
}

void MacStatusItemController::giveKeyEquivalent(QAction* item, MacKeyEquivalent equivalent)
{
    item->setShortcut(macKeySequence(equivalent));
    m_keyEquivalents[equivalent] = item;
}

// A menu that is not attached to a window gets no shortcuts from Qt, so the keys its items show
// are taken here while it or its submenu has the keyboard.
bool MacStatusItemController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || (watched != m_menu && watched != m_scaleMenu))
        return QObject::eventFilter(watched, event);
    const std::optional<MacKeyEquivalent> equivalent = macKeyEquivalent(*static_cast<QKeyEvent*>(event));
    const auto found = equivalent ? m_keyEquivalents.find(*equivalent) : m_keyEquivalents.end();
    if (found == m_keyEquivalents.end() || !found->second || !found->second->isEnabled())
        return QObject::eventFilter(watched, event);
    const QPointer<QAction> item = found->second;
    if (m_scaleMenu)
        m_scaleMenu->hide();
    m_menu->hide();
    if (item)
        item->trigger();
    return true;
}

void MacStatusItemController::addFloatingItems()
{
    const auto whenExists = [this](const std::function<void()>& operation) {
        return [this, operation] {
            if (m_hooks.floatingExists())
                operation();
        };
    };
    const bool visible = m_hooks.floatingExists() && m_hooks.floatingVisible();
    QAction* floating = m_menu->addAction(localized("Floating Mirel", "MacFloating"), this,
                                          whenExists([this] { m_hooks.toggleFloating(); }));
    floating->setCheckable(true);
    floating->setChecked(visible);
    if (!visible)
        return;
    QAction* pin = m_menu->addAction(localized("Pin Floating Mirel on Top", "MacFloating"), this,
                                     whenExists([this] { m_hooks.toggleFloatingPin(); }));
    pin->setCheckable(true);
    pin->setChecked(m_hooks.floatingPinned());
    QAction* large = m_menu->addAction(localized("Large Floating Mirel", "MacFloating"), this,
                                       whenExists([this] { m_hooks.toggleFloatingSize(); }));
    large->setCheckable(true);
    large->setChecked(m_hooks.floatingLarge());
    m_menu->addAction(localized("Focus Floating Mirel", "MacFloating"), this,
                      whenExists([this] { m_hooks.focusFloating(); }));
}

void MacStatusItemController::addScaleMenu()
{
    const int percent = m_appearance.uiScalePercent();
    m_scaleMenu = m_menu->addMenu(localized("Window Scale (%1%)", "MacPolish").arg(percent));
    m_scaleMenu->setPalette(m_menu->palette());  // a pop-up takes no palette from its parent
    m_scaleMenu->installEventFilter(this);
    QAction* in = m_scaleMenu->addAction(localized("Zoom In", "MacPolish"), this, &MacStatusItemController::zoomIn);
    giveKeyEquivalent(in, MacKeyEquivalent::zoomIn);
    in->setEnabled(percent < MacAppearancePreferences::HighestUIScale);
    QAction* out = m_scaleMenu->addAction(localized("Zoom Out", "MacPolish"), this, &MacStatusItemController::zoomOut);
    giveKeyEquivalent(out, MacKeyEquivalent::zoomOut);
    out->setEnabled(percent > MacAppearancePreferences::LowestUIScale);
    m_scaleMenu->addSeparator();
    QAction* actual = m_scaleMenu->addAction(localized("Actual Size (100%)", "MacPolish"), this,
                                             &MacStatusItemController::resetScale);
    giveKeyEquivalent(actual, MacKeyEquivalent::actualSize);
    actual->setCheckable(true);
    actual->setChecked(percent == 100);
}

// Actions --------------------------------------------------------------------------------------

bool MacStatusItemController::canNavigateFromMenu() const
{
    return m_hooks.hub().paired && !m_state.holdsOpen();
}

void MacStatusItemController::perform(MacStatusMenuAction action)
{
    using enum MacStatusMenuAction;
    const bool canNavigate = canNavigateFromMenu();
    switch (action) {
    case open:
        m_state.show(MacPanelShowMode::show);
        return;
    case playback:
        if (canNavigate) {
            m_state.show(MacPanelShowMode::show);
            m_state.open(MacPanelPage::playback);
        }
        return;
    case threads:
        if (canNavigate) {
            m_state.open(MacPanelPage::threads, u"home-threads"_s);
            m_state.setFocusID(u"threads-search"_s);
            m_state.show(MacPanelShowMode::show);
        }
        return;
    case keepOpen:
        if (!m_state.holdsOpen()) {
            m_state.setPin(!m_state.pin());
            m_state.collapseSpeakersWhenPinned();
        }
        return;
    case settings:
        m_state.show(MacPanelShowMode::show);
        if (canNavigate)
            m_state.open(MacPanelPage::settings, u"home-settings"_s);
        return;
    case health:
        m_state.show(MacPanelShowMode::show);
        if (canNavigate)
            m_state.open(MacPanelPage::health, u"connection"_s);
        return;
    case quit:
        if (m_state.holdsOpen())
            m_state.show(MacPanelShowMode::show);
        m_state.requestQuit();
        return;
    }
}

void MacStatusItemController::zoomIn()
{
    m_appearance.zoomIn();
}

void MacStatusItemController::zoomOut()
{
    m_appearance.zoomOut();
}

void MacStatusItemController::resetScale()
{
    m_appearance.setUIScalePercent(100);
}
