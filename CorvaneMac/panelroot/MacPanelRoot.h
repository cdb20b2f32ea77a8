#pragma once

#include "design/MacGlassLevel.h"
#include "design/MacGlassTheme.h"
#include "design/MacPanelLayout.h"
#include "platform/AppearanceSource.h"
#include "shell/MacPanelState.h"
#include "shell/MacStatusSnapshot.h"
#include "voices/MacVoiceInputServices.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class BlurBehind;
class Clock;
class MacAppearancePreferences;
class MacApplicationAppearance;
class MacAttentionModel;
class Pasteboard;
class MacConfirmationSheet;
class MacGlowVisualModel;
class MacHubModel;
class MacPanelBackdrop;
class MacPanelHeader;
class MacPanelMeterLoop;
class MacPanelNoticeLine;
class MacPanelResizeGrip;
class MacPushToTalk;
class MacSettingsEdits;
class MacSoundSettingsModel;
class MacThreadsModel;
class PanelHairline;
class PanelRegions;
class QVBoxLayout;
class ScreenReaderStatus;
class Sleeper;

// The one view of the panel window: the glass body with its rim, the header row with the hairline
// and the notice line under it, the page of the top stack entry, the confirmation sheet over a
// scrim, the resize grip and the perimeter glow. It turns the appearance settings into the
// environment values of every view below it, routes each page to its view (a fresh view, faded in,
// for every new entry) and keeps the settings page's staged edits while settings is on the stack,
// installs the thread page's Back interception, reports the interactive
// rectangles for click-through and runs the playback-meter loop of the glow. It owns no model.
class MacPanelRoot final : public QWidget {
    Q_OBJECT

public:
    struct Models {
        MacHubModel& hub;
        MacPushToTalk& talk;
        MacPanelState& panel;
        MacThreadsModel& threads;
        MacAttentionModel& attention;
    };

    struct Services {
        MacAppearancePreferences& appearance;
        // The desktop's colour scheme, contrast, motion and transparency settings.
        MacApplicationAppearance& system;
        const Clock& clock;
        Sleeper& sleeper;
        // None: the backdrop never frosts.
        BlurBehind* blurBehind = nullptr;
        // None: the pages announce nothing.
        const ScreenReaderStatus* screenReader = nullptr;
        // None: the phone pairing page cannot copy its link.
        Pasteboard* pasteboard = nullptr;
    };

    struct Options {
        // Gets the panel's clickable rectangles (root coordinates) whenever they change.
        std::function<void(const QList<QRectF>&)> interactiveRegions = [](const QList<QRectF>&) {};
        // Where the local speaker agent keeps its playback meter; called off the main thread.
        std::function<std::optional<QString>()> meterRoot = [] { return std::optional<QString>(); };
        // Handed to the settings page; none lets that page make its own.
        MacSoundSettingsModel* settingsSound = nullptr;
        bool settingsShowsVoices = false;
        bool settingsShowsDesign = false;
        // The voice-input objects the settings show; none leaves their controls empty.
        MacVoiceInputServices voiceInput;
    };

    // What the root derives from the settings and the panel state on every change.
    struct Presentation {
        bool lowMotion = false;
        bool pinnedPresentation = false;
        bool contentInteractive = true;
        bool focusedForGlass = false;
        MacGlassLevel glassLevel;
        MacGlassTheme glassTheme = MacGlassTheme::frostedDark;
        MacPanelLayout layout = MacPanelLayout::portrait;
        double scale = 1;

        friend bool operator==(const Presentation&, const Presentation&) = default;
    };

    static constexpr qreal CornerRadius = 20;

    // Every model and service must outlive the root; `glowVisuals` is the host's glow model.
    MacPanelRoot(Models models, Services services, MacGlowVisualModel& glowVisuals, Options options,
                 QWidget* parent = nullptr);
    ~MacPanelRoot() override;

    static Presentation present(const MacAppearancePreferences& appearance, const SystemAppearance& system,
                                const MacPanelState& panel);
    // The capture page while the microphone opens, records or is transcribed.
    static bool captureTalk(const MacPanelState& panel, const MacPushToTalk& talk);
    // More than one page on the stack, outside talk capture and pinned presentation.
    static bool showsBack(const MacPanelState& panel, const MacPushToTalk& talk, bool pinnedPresentation);
    // Back on the thread page closes its lightbox, then its rename bar, then steps out of a
    // sub-thread; answers whether it did one of them.
    static bool consumeBack(MacPanelState* panel, MacThreadsModel* threads);
    // The hub's status line for the header, from what the hub model publishes.
    static MacHubStatusLine hubStatus(const MacHubModel& hub);
    const Presentation& presentation() const { return m_presentation; }

    // The header row, holding the panel header over the window drag area.
    QWidget* headerRow() const { return m_headerRow; }
    MacPanelHeader* header() const { return m_header; }
    // The view of the top stack entry; none on an empty stack or a thread entry without a thread.
    QWidget* page() const { return m_page; }
    MacConfirmationSheet* sheetView() const;
    MacPanelNoticeLine* noticeLine() const { return m_notice; }
    MacPanelMeterLoop& meterLoop() const { return *m_meter; }
    // The rectangles last handed to the interactive-regions callback.
    const QList<QRectF>& interactiveRegions() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildColumn();
    void connectModels();
    void refreshPresentation();
    void writeEnvironment();
    // The values the panel provides to the views below it, and its palette and body font.
    void writeProvidedValues();
    void applyHeaderMetrics();
    void refreshHeader();
    void routePage();
    void pageChanged(MacPanelPage from, MacPanelPage to);
    void keepSettingsEdits();
    void syncSheet();
    void syncChrome();
    void layoutLayers();
    QList<QRectF> collectRegions() const;
    void installBackInterception();
    void focusHeaderControl(const char* name);
    void refreshMeterKey();
    bool meterActiveNow() const;
    void syncGlow(bool meterActive);

    Models m_models;
    Services m_services;
    MacGlowVisualModel& m_glowVisuals;
    Options m_options;
    Presentation m_presentation;

    MacPanelBackdrop* m_backdrop = nullptr;
    QWidget* m_column = nullptr;
    QWidget* m_headerRow = nullptr;
    QWidget* m_dragArea = nullptr;
    MacPanelHeader* m_header = nullptr;
    PanelHairline* m_hairline = nullptr;
    MacPanelNoticeLine* m_notice = nullptr;
    QWidget* m_pageArea = nullptr;
    QVBoxLayout* m_pageLayout = nullptr;
    QPointer<QWidget> m_page;
    QPointer<MacSettingsEdits> m_settingsEdits;
    std::optional<QUuid> m_pageEntry;
    QString m_pageIdentity;
    MacPanelPage m_shownPage = MacPanelPage::home;
    QPointer<QWidget> m_scrim;
    QPointer<MacConfirmationSheet> m_sheet;
    MacPanelResizeGrip* m_grip = nullptr;
    QWidget* m_rim = nullptr;
    QPointer<QWidget> m_glow;
    bool m_glowEnabled = false;
    MacPanelMeterLoop* m_meter = nullptr;
    PanelRegions* m_regions = nullptr;
};
