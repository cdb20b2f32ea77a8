/*
 * Stacks the panel's layers by hand and keeps them in step with the models. Model signals enter
 * through connectModels and fan out to a few idempotent steps: routePage for the stack, syncSheet
 * for the confirmation, refreshPresentation for settings and panel flags, refreshMeterKey for
 * playback. These derive fresh values from the models, store them in m_presentation and the page
 * fields, and push them down as environment values, header inputs and layer geometry. The steps
 * call one another, so the child widgets they touch must exist before the first of them runs,
 * which fixes the order in the constructor.
 */
#include "panelroot/MacPanelRoot.h"

#include "design/AccessibleFactory.h"
#include "design/LayoutMetrics.h"
#include "design/MacAppearancePreferences.h"
#include "design/MacApplicationAppearance.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassRim.h"
#include "design/MacMotion.h"
#include "design/MacPalette.h"
#include "design/MacPanelBackdrop.h"
#include "design/MacUIScale.h"
#include "design/MacWindowBackdrop.h"
#include "live/MacHubModel.h"
#include "panelroot/MacConfirmationSheet.h"
#include "panelroot/MacFadeIn.h"
#include "panelroot/MacPanelHeader.h"
#include "speaker/MacPanelMeterLoop.h"
#include "panelroot/MacPanelNoticeLine.h"
#include "panelroot/MacPanelResizeGrip.h"
#include "panelroot/detail/PanelChrome.h"
#include "panelroot/detail/PanelPages.h"
#include "panelroot/detail/PanelRegions.h"
#include "settings/MacSettingsEdits.h"
#include "shell/MacDragArea.h"
#include "shell/MacInteractiveRegions.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "speaker/PerimeterLightOverlay.h"
#include "talk/MacPushToTalk.h"
#include "threads/MacThreadModel.h"
#include "threads/MacThreadsModel.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The header and body sizes are base values that get the UI scale when applied; the glow's corner
// radius is handed on unscaled.
constexpr qreal HeaderSpacing = 10;
constexpr qreal HeaderLeadingWithBack = 14;
constexpr qreal HeaderLeading = 16;
constexpr qreal HeaderTrailing = 14;
constexpr qreal HeaderMinimumHeight = 50;
constexpr qreal BodyPoints = 13;
constexpr int GripFadeMs = 280;
constexpr qreal GlowCornerRadius = 15;

}  // namespace

MacPanelRoot::MacPanelRoot(Models models, Services services, MacGlowVisualModel& glowVisuals, Options options,
                           QWidget* parent)
    : QWidget(parent)
    , m_models(models)
    , m_services(services)
    , m_glowVisuals(glowVisuals)
    , m_options(std::move(options))
{
    setObjectName(u"panel-root"_s);
    // A root made on another page never left home: its first page is where it starts.
    m_shownPage = m_models.panel.page();
    m_presentation = present(m_services.appearance, m_services.system.current(), m_models.panel);
    // Views read what the panel provides as they are built: a notice already up when the panel is
    // made must see its low-motion setting.
    writeProvidedValues();
    // From here the order matters: writeEnvironment needs the backdrop, the header row and the
    // meter loop, and syncSheet raises the grip, the rim and the glow. That is why only
    // writeProvidedValues, which needs no child, runs earlier.
    m_regions = new PanelRegions(*this, [this] { return collectRegions(); }, m_options.interactiveRegions);
    m_backdrop = new MacPanelBackdrop(m_services.blurBehind, this);
    m_backdrop->setCornerRadius(CornerRadius);
    m_column = buildColumn();
    m_grip = new MacPanelResizeGrip(this);
    // Qt starts an opacity effect at 0.7, so the first syncChrome finds a difference and brings
    // the grip to 1 or 0.
    m_grip->setGraphicsEffect(new QGraphicsOpacityEffect(m_grip));
    auto* rim = new MacGlassRim(this);
    rim->setCornerRadius(CornerRadius);
    m_rim = rim;
    syncGlow(false);
    m_meter = new MacPanelMeterLoop(m_glowVisuals, m_options.meterRoot, m_services.clock, m_services.sleeper, this);

    writeEnvironment();
    connectModels();
    routePage();
    syncSheet();
    syncChrome();
    refreshMeterKey();
}

// Defined here because the header only forward-declares the sheet class, and QPointer needs the
// complete type to hand out the pointer.
MacConfirmationSheet* MacPanelRoot::sheetView() const
{
    return m_sheet;
}

MacPanelRoot::~MacPanelRoot()
{
    // The page goes before the edits it stages.
    delete m_page;
}

QWidget* MacPanelRoot::buildColumn()
{
    auto* column = new QWidget(this);
    column->setObjectName(u"panel-column"_s);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_headerRow = new QWidget(column);
    m_headerRow->setObjectName(u"panel-header-row"_s);
    auto* row = new QHBoxLayout(m_headerRow);
    row->setAlignment(Qt::AlignVCenter);
    // The drag area is left out of the row's layout and made before the header, so it lies
    // underneath it and gets its geometry by hand. The event filter refits it when the row is
    // resized.
    m_dragArea = new MacDragArea(m_headerRow);
    m_headerRow->installEventFilter(this);
    m_header = new MacPanelHeader(m_models.panel, m_models.hub, &m_models.threads, &m_models.attention,
                                  m_services.clock, m_headerRow);
    row->addWidget(m_header, 1);
    stack->addWidget(m_headerRow);

    m_hairline = new PanelHairline(column);
    stack->addWidget(m_hairline);
    m_notice = new MacPanelNoticeLine(m_models.talk, m_models.panel, column);
    stack->addWidget(m_notice);

    m_pageArea = new QWidget(column);
    m_pageArea->setObjectName(u"panel-page-area"_s);
    m_pageLayout = new QVBoxLayout(m_pageArea);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_pageArea, 1);
    return column;
}

void MacPanelRoot::connectModels()
{
    MacPanelState& panel = m_models.panel;
    // One handler serves all these signals, since refreshPresentation derives everything anew and
    // does not care which input moved.
    const auto presentationChanged = [this] { refreshPresentation(); };
    connect(&m_services.system, &MacApplicationAppearance::currentChanged, this, presentationChanged);
    MacAppearancePreferences& appearance = m_services.appearance;
    connect(&appearance, &MacAppearancePreferences::glassThemeChanged, this, presentationChanged);
    connect(&appearance, &MacAppearancePreferences::panelLayoutChanged, this, presentationChanged);
    connect(&appearance, &MacAppearancePreferences::expandedLayoutChanged, this, presentationChanged);
    connect(&appearance, &MacAppearancePreferences::backdropOpacityChanged, this, presentationChanged);
    connect(&appearance, &MacAppearancePreferences::flagChanged, this, presentationChanged);
    connect(&appearance, &MacAppearancePreferences::themeChanged, this, presentationChanged);
    connect(&appearance, &MacAppearancePreferences::uiScalePercentChanged, this, presentationChanged);
    connect(&panel, &MacPanelState::pinChanged, this, presentationChanged);
    connect(&panel, &MacPanelState::focusedChanged, this, presentationChanged);

    connect(&panel, &MacPanelState::entriesChanged, this, &MacPanelRoot::routePage);
    // A page's identity is computed from the threads model as well, so a change there can call for
    // a new view although the stack is the same.
    connect(&m_models.threads, &MacThreadsModel::changed, this, &MacPanelRoot::routePage);
    // The presentation comes first because syncSheet reads its low-motion flag when it fades in
    // the scrim and the sheet.
    connect(&panel, &MacPanelState::sheetChanged, this, [this] {
        refreshPresentation();
        syncSheet();
    });
    connect(&panel, &MacPanelState::focusIDChanged, this, [this](const std::optional<QString>& focusID) {
        if (focusID == u"connection"_s && m_models.hub.reachable())
            focusHeaderControl("connection");
    });
    MacPushToTalk& talk = m_models.talk;
    // This handler and the next form a pair: the delivery may become unresolved before or after
    // the panel becomes key. Each one checks the other's condition, so Back gets the focus on the
    // review page whichever comes last.
    connect(&talk, &MacPushToTalk::unresolvedDeliveryChanged, this, [this](bool unresolved) {
        if (unresolved && m_models.panel.page() == MacPanelPage::review && m_models.talk.panelIsKey())
            focusHeaderControl("back");
    });
    connect(&talk, &MacPushToTalk::panelIsKeyChanged, this, [this](bool key) {
        if (key && m_models.talk.unresolvedDelivery() && m_models.panel.page() == MacPanelPage::review)
            focusHeaderControl("back");
    });

    const auto headerInputs = [this] { refreshHeader(); };
    connect(&talk, &MacPushToTalk::phaseChanged, this, headerInputs);
    MacHubModel& hub = m_models.hub;
    connect(&hub, &MacHubModel::pairingChanged, this, headerInputs);
    connect(&hub, &MacHubModel::pairingToConfirmChanged, this, headerInputs);
    connect(&hub, &MacHubModel::reachableChanged, this, headerInputs);
    connect(&hub, &MacHubModel::stateChanged, this, headerInputs);
    connect(&hub, &MacHubModel::localServiceStatusChanged, this, headerInputs);

    const auto meterInputs = [this] { refreshMeterKey(); };
    connect(&panel, &MacPanelState::visibleChanged, this, meterInputs);
    connect(&panel, &MacPanelState::occludedChanged, this, meterInputs);
    connect(&m_models.hub, &MacHubModel::stateChanged, this, meterInputs);
    connect(&m_models.hub, &MacHubModel::reachableChanged, this, meterInputs);
    connect(&m_models.hub, &MacHubModel::speakingChanged, this, meterInputs);
    connect(&m_models.hub, &MacHubModel::localPlaybackChanged, this, meterInputs);
    connect(m_meter, &MacPanelMeterLoop::glowContextChanged, this, &MacPanelRoot::writeEnvironment);
}

// A changed presentation is written out before the chrome and header are refreshed, so they work
// under the new values. Accent, theme and portrait are not part of Presentation, so a change in
// them alone leaves the comparison equal; they still reach the views because refreshMeterKey ends
// in writeEnvironment.
void MacPanelRoot::refreshPresentation()
{
    const Presentation shown = present(m_services.appearance, m_services.system.current(), m_models.panel);
    const bool changed = shown != m_presentation;
    m_presentation = shown;
    if (changed)
        writeEnvironment();
    syncChrome();
    refreshHeader();
    refreshMeterKey();
}

// Collects a full snapshot on each call, so the header never has to merge partial updates. The
// metrics follow because the leading margin depends on whether Back is shown.
void MacPanelRoot::refreshHeader()
{
    MacPanelHeaderInputs inputs;
    inputs.showBack = showsBack(m_models.panel, m_models.talk, m_presentation.pinnedPresentation);
    inputs.captureTalk = captureTalk(m_models.panel, m_models.talk);
    inputs.pinnedPresentation = m_presentation.pinnedPresentation;
    inputs.status = hubStatus(m_models.hub);
    inputs.talkPhase = m_models.talk.phase();
    m_header->setInputs(inputs);
    applyHeaderMetrics();
}

void MacPanelRoot::writeEnvironment()
{
    writeProvidedValues();
    m_meter->writeGlowEnvironment(this, meterActiveNow());
    m_backdrop->setLevel(m_presentation.glassLevel);
    m_backdrop->setFocused(m_presentation.focusedForGlass);
    applyHeaderMetrics();
}

// Reads only the services, the options and m_presentation, so it can run before any child exists.
// m_presentation must be current by then, as scale, layout, glass and low motion are taken from it
// and not from the settings.
void MacPanelRoot::writeProvidedValues()
{
    using namespace MacEnvironment;
    const SystemAppearance system = m_services.system.current();
    const MacAppearancePreferences& appearance = m_services.appearance;
    writeSystemAppearance(this, system);
    write<MacGlassThemeKey>(this, m_presentation.glassTheme);
    write<MacPanelLayoutKey>(this, m_presentation.layout);
    write<MacShowPortraitKey>(this, appearance.showPortrait());
    write<MacGlassKey>(this, m_presentation.glassLevel);
    write<MacPanelFocusedKey>(this, m_presentation.focusedForGlass);
    write<MacAccentKey>(this, appearance.accentColours());
    write<MacThemeKey>(this, appearance.theme());
    write<MacUIScaleKey>(this, m_presentation.scale);
    write<MacLowResourceKey>(this, m_presentation.lowMotion);
    write<MacPanelStateKey>(this, QPointer(&m_models.panel));
    write<MacVoiceInputKey>(this, m_options.voiceInput);
    write<MacAppearancePreferencesKey>(this, QPointer(&m_services.appearance));
    write<MacScreenReaderKey>(this, QPointer(m_services.screenReader));

    // System controls take the theme's accent; text defaults to ink in the scaled body font.
    const MacDrawingAppearance drawing{system.colourScheme, system.increasedContrast};
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, appearance.theme().swatches.accent.resolve(system.colourScheme));
    colours.setColor(QPalette::WindowText, MacPalette::ink.resolve(drawing));
    colours.setColor(QPalette::Text, MacPalette::ink.resolve(drawing));
    colours.setColor(QPalette::ButtonText, MacPalette::ink.resolve(drawing));
    setPalette(colours);
    setFont(macFont(scaledSize(BodyPoints, m_presentation.scale), QFont::Normal));
}

// Leading space is 14 base points with Back and 16 without it, each scaled and then turned into
// pixels. The cast relies on buildColumn giving the header row a QHBoxLayout.
void MacPanelRoot::applyHeaderMetrics()
{
    const double scale = m_presentation.scale;
    const auto pixels = [scale](qreal base) { return LayoutMetrics::pixels(scaledSize(base, scale)); };
    const bool back = showsBack(m_models.panel, m_models.talk, m_presentation.pinnedPresentation);
    auto* row = static_cast<QHBoxLayout*>(m_headerRow->layout());
    row->setContentsMargins(pixels(back ? HeaderLeadingWithBack : HeaderLeading), 0, pixels(HeaderTrailing), 0);
    row->setSpacing(pixels(HeaderSpacing));
    m_headerRow->setMinimumHeight(pixels(HeaderMinimumHeight));
}

// The interceptor is stored in the panel state, which outlives the root, so it must not capture
// the root. It holds guarded pointers to the models instead, and consumeBack receives null for one
// that is gone.
void MacPanelRoot::installBackInterception()
{
    m_models.panel.setBackInterceptor([panel = QPointer(&m_models.panel), threads = QPointer(&m_models.threads)] {
        return consumeBack(panel.data(), threads.data());
    });
}

// A view is replaced when the top entry's id or its identity differs from the remembered pair. Two
// entries for the same page have different ids and so get separate views, while one entry whose
// identity changes through the threads model is rebuilt in place. An empty stack gives no entry
// and an empty identity, which leaves the page area bare.
void MacPanelRoot::routePage()
{
    const QList<MacPanelState::Entry>& entries = m_models.panel.entries();
    const std::optional<QUuid> entry = entries.isEmpty() ? std::nullopt : std::optional(entries.constLast().id);
    const QString identity = entry ? PanelPages::identity(entries.constLast().page, m_models.threads) : QString();
    if (entry != m_pageEntry || identity != m_pageIdentity) {
        m_pageEntry = entry;
        m_pageIdentity = identity;
        // The old page goes before keepSettingsEdits may delete the edits it works on, and the new
        // page is made afterwards because it is handed m_settingsEdits. With another page pushed
        // over settings, the settings view is deleted but the edits stay; popping back builds a
        // new view on the same edits.
        delete m_page;
        keepSettingsEdits();
        if (entry) {
            const PanelPages::Models models{m_models.hub, m_models.talk, m_models.threads, m_models.attention,
                                            m_services.clock, m_services.sleeper, m_settingsEdits, m_options.settingsShowsVoices,
                                            m_options.settingsShowsDesign, m_services.pasteboard};
            m_page = PanelPages::make(entries.constLast().page, models, m_pageArea);
        }
        // The factory may return nothing. The entry and identity are remembered all the same, so
        // the next attempt comes when one of them changes.
        if (m_page) {
            // Every new entry gets a fresh view that fades in once.
            new MacFadeIn(m_page, m_presentation.lowMotion);
            m_pageLayout->addWidget(m_page);
            m_page->show();
        }
    }
    const MacPanelPage now = m_models.panel.page();
    MacEnvironment::write<MacPanelPageKey>(m_notice, now);
    if (now != m_shownPage) {
        const MacPanelPage before = m_shownPage;
        // Stored before pageChanged runs, so that if the model calls in there lead back to
        // routePage, the same move is not reported twice.
        m_shownPage = now;
        pageChanged(before, now);
    }
    refreshPresentation();
}

// The settings page's edits outlive a page pushed on top of it, and go once settings leaves the
// stack.
void MacPanelRoot::keepSettingsEdits()
{
    const QList<MacPanelState::Entry>& entries = m_models.panel.entries();
    const bool inStack = std::ranges::any_of(entries, [](const MacPanelState::Entry& entry) {
        return entry.page == MacPanelPage::settings;
    });
    if (inStack && !m_settingsEdits)
        m_settingsEdits = new MacSettingsEdits(&m_models.hub, m_options.settingsSound, this);
    // The guarded pointer becomes null with the delete, so the next visit to settings starts with
    // a new, empty-handed object.
    if (!inStack && m_settingsEdits) {
        m_settingsEdits->discard();
        delete m_settingsEdits;
    }
}

void MacPanelRoot::pageChanged(MacPanelPage from, MacPanelPage to)
{
    if (from == MacPanelPage::settings && to != MacPanelPage::settings && m_models.hub.voiceprintNotice())
        m_models.hub.clearVoiceprintNotice();
    // What follows concerns leaving home only. Going from home to capture keeps the talk notice
    // but clears the output notices; going from home to settings clears the output notices and
    // also drops a dismissible talk notice.
    if (from != MacPanelPage::home)
        return;
    // Leaving home for another page (not for talk) drops a talk notice the user could dismiss.
    const bool talkPage = to == MacPanelPage::capture || to == MacPanelPage::review;
    if (to != MacPanelPage::home && !talkPage && m_models.talk.canDismissNotice())
        m_models.talk.cancel();
    m_models.hub.clearOutputNotices();
}

void MacPanelRoot::syncSheet()
{
    const std::optional<MacPanelConfirmation>& sheet = m_models.panel.sheet();
    // The same confirmation keeps its view, so a repeated signal does not rebuild it or replay the
    // fade. Any other case, including no sheet at all, clears both layers first.
    if (sheet && m_sheet && m_sheet->sheet().id == sheet->id)
        return;
    delete m_sheet;
    delete m_scrim;
    if (sheet) {
        // New children stack on top of their siblings, so making the scrim before the sheet puts
        // the sheet above it.
        m_scrim = new PanelScrim(this);
        new MacFadeIn(m_scrim, m_presentation.lowMotion);
        m_sheet = new MacConfirmationSheet(*sheet, m_models.panel, m_services.clock, this);
        new MacFadeIn(m_sheet, m_presentation.lowMotion);
        m_scrim->show();
        m_sheet->show();
        // The grip, the rim and the glow stay above the sheet.
        m_grip->raise();
        m_rim->raise();
        m_glow->raise();
    }
    // The page and header wait under the sheet.
    m_column->setEnabled(!sheet);
    m_column->setAttribute(Qt::WA_TransparentForMouseEvents, sheet.has_value());
    layoutLayers();
    syncChrome();
}

void MacPanelRoot::syncChrome()
{
    const MacPanelState& panel = m_models.panel;
    m_hairline->setShown(panel.page() != MacPanelPage::home);
    // A pinned header lets clicks through to what lies below the panel.
    m_dragArea->setVisible(!panel.pin());
    MacInteractiveRegions::setInteractive(m_headerRow, !panel.pin());
    m_pageArea->setAttribute(Qt::WA_TransparentForMouseEvents, !m_presentation.contentInteractive);
    applyHeaderMetrics();

    auto* effect = static_cast<QGraphicsOpacityEffect*>(m_grip->graphicsEffect());
    // The grip is fully shown or fully hidden: 1 with neither sheet nor pin, 0 with either.
    const qreal gripOpacity = !panel.sheet() && !panel.pin() ? 1 : 0;
    if (effect->opacity() != gripOpacity) {
        if (m_presentation.lowMotion) {
            effect->setOpacity(gripOpacity);
        } else {
            // No start value is set, so the fade begins at the current opacity and a reversal
            // midway does not jump.
            auto* fade = new QPropertyAnimation(effect, "opacity", effect);
            fade->setDuration(GripFadeMs);
            fade->setEasingCurve(MacMotion::easeInOut());
            fade->setEndValue(gripOpacity);
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    // Pin and content flags decide which rectangles are clickable, so they are collected again
    // after each pass.
    m_regions->schedule();
}

// The root has no layout of its own, so each layer is placed here. In a 400 x 500 panel the
// 17-point grip goes to (383, 483). A sheet with a natural height of 200 starts at y 300, and one
// that wants 620 is capped at 500 and starts at 0.
void MacPanelRoot::layoutLayers()
{
    const QRect all = rect();
    m_backdrop->setGeometry(all);
    m_column->setGeometry(all);
    m_rim->setGeometry(all);
    m_glow->setGeometry(all);
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
    if (m_scrim)
        m_scrim->setGeometry(all);
    if (m_sheet) {
        const int sheetHeight = std::min(m_sheet->naturalHeight(width()), height());
        m_sheet->setGeometry(0, height() - sheetHeight, width(), sheetHeight);
    }
    m_dragArea->setGeometry(m_headerRow->rect());
    m_regions->schedule();
}

const QList<QRectF>& MacPanelRoot::interactiveRegions() const
{
    return m_regions->reported();
}

QList<QRectF> MacPanelRoot::collectRegions() const
{
    QList<QRectF> regions;
    // Regions are translated by the part's offset in the root, so the result is in root
    // coordinates whatever the nesting.
    const auto add = [this, &regions](const QWidget& part) {
        const QPointF offset = part.mapTo(this, QPoint());
        for (const QRectF& region : MacInteractiveRegions::collect(part))
            regions.append(region.translated(offset));
    };
    add(*m_headerRow);
    // A pinned panel's notice and pages let clicks through (home's page excepted).
    if (!m_presentation.pinnedPresentation)
        add(*m_notice);
    if (m_presentation.contentInteractive)
        add(*m_pageArea);
    if (m_sheet)
        add(*m_sheet);
    return regions;
}

// Finds the control by object name at any depth below the header row; when no such control exists,
// the focus stays where it is.
void MacPanelRoot::focusHeaderControl(const char* name)
{
    if (auto* control = m_headerRow->findChild<QWidget*>(QString::fromLatin1(name)))
        control->setFocus(Qt::OtherFocusReason);
}

// The loop's key asks for speech only while the meter is active, whereas the glow follows activity
// alone. The glow is swapped before the environment is written, so a new overlay is already a
// child of the root when the values go out.
void MacPanelRoot::refreshMeterKey()
{
    const bool active = meterActiveNow();
    const MacHubModel& hub = m_models.hub;
    const bool speaking = MacPanelMeterLoop::speakingNow(hub.speaking().has_value(),
                                                         hub.activeLocalPlayback(hub.localPlayback()));
    m_meter->setKey({active && speaking, m_presentation.lowMotion});
    syncGlow(active);
    writeEnvironment();
}

void MacPanelRoot::resizeEvent(QResizeEvent*)
{
    layoutLayers();
}

void MacPanelRoot::showEvent(QShowEvent*)
{
    installBackInterception();
    m_regions->setWatching(true);
    m_regions->schedule();
}

// Only the watching stops here; the Back interceptor stays installed and is set again on the next
// show.
void MacPanelRoot::hideEvent(QHideEvent*)
{
    m_regions->setWatching(false);
}

bool MacPanelRoot::event(QEvent* event)
{
    // A child asks for new geometry: the sheet takes the height its details need.
    if (event->type() == QEvent::LayoutRequest)
        layoutLayers();
    return QWidget::event(event);
}

// The column's layout can resize the header row after layoutLayers has run, so the drag area is
// fitted again here. The event is passed on, not consumed.
bool MacPanelRoot::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_headerRow && event->type() == QEvent::Resize)
        m_dragArea->setGeometry(m_headerRow->rect());
    return QWidget::eventFilter(watched, event);
}

// An occluded panel counts as not visible: visible and occluded together pass false as the first
// argument.
bool MacPanelRoot::meterActiveNow() const
{
    const MacPanelState& panel = m_models.panel;
    const MacHubModel& hub = m_models.hub;
    const bool playbackActive = hub.activeLocalPlayback(hub.localPlayback()).has_value();
    return MacPanelMeterLoop::meterActive(panel.visible() && !panel.occluded(), playbackActive, hub.state());
}

// The first call comes with false, which equals the initial m_glowEnabled, but m_glow is still
// null, so an overlay is made anyway. A replacement is the newest child and therefore lands above
// an open sheet, in keeping with the order syncSheet sets up. Its geometry is set here because no
// resize need follow.
void MacPanelRoot::syncGlow(bool meterActive)
{
    if (m_glow && m_glowEnabled == meterActive)
        return;
    // The light's switch is fixed for its life: a new state makes a new overlay.
    delete m_glow;
    m_glowEnabled = meterActive;
    m_glow = new PerimeterLightOverlay(&m_glowVisuals, meterActive, GlowCornerRadius, this);
    m_glow->setGeometry(rect());
    m_glow->show();
}
