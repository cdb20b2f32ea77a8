#pragma once

#include "design/MacControlState.h"
#include "hub/MachineInfo.h"
#include "hub/SessionCard.h"
#include "speaker/MacHeadingIcons.h"
#include "speaker/MacHeadingText.h"
#include "speaker/MacStripStatus.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class HeadingLine;
class MacTransition;
class MacDeviceIcon;
class MacHubModel;
class MacModelIcon;
class MacPanelState;
class MacPushToTalk;
class MacTalkFace;
class MacVoiceWaveform;
class QLabel;
class QVBoxLayout;

// The top of the home page: in the portrait layout the big talk face, then the persona's status
// label (with a crossed speaker while muted), the title of what is spoken, the agent's brand and
// machine icons or a detail line, and the voice waveform; under it a quieter line saying which
// agent and thread the newest voice line went to. The host hands it the status and its inputs
// and calls present() when something changed; the models are observed, never owned.
class MacPlaybackHeading final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        MacStripStatus status;
        bool portraitVisible = false;
        bool moving = false;
        std::optional<QString> talkUnavailable;
        QList<SessionCard> extraSessions;
        QList<MachineInfo> machines;
    };

    MacPlaybackHeading(MacHubModel& hub, MacPushToTalk& talk, QWidget* parent = nullptr);

    void present(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    // No icons while a mute or skip notice or a problem with this computer's output is posted,
    // while listening or on a problem, and when there is neither a brand nor a machine kind.
    static bool showsIcons(const MacHubModel& hub, const MacHeadingText& text, const MacHeadingIcons& icons);
    // "To agent · thread" for the newest voice line's session, unless talk is unavailable, the
    // session or its agent is unknown, or the status already speaks of that thread.
    static std::optional<QString> routeLine(const MacHubModel& hub, const MacStripStatus& status,
                                            const std::optional<QString>& talkUnavailable,
                                            const QList<SessionCard>& merged);
    // Who a capture would go to: the agent of the newest voice line's session.
    static std::optional<QString> recipient(const MacHubModel& hub);

    // How a talk face of the home page is placed: its side, whether its portrait is on screen and
    // may move, and why talking is unavailable (which disables it).
    struct FacePlace {
        qreal side = 80;
        bool portraitVisible = false;
        bool moving = false;
        std::optional<QString> unavailable;
    };
    // Brings the face in or takes it out through its transition, gives it its inputs and the
    // recipient, and lets it take the pointer (as an interactive region) only while it shows and
    // the panel is not pinned.
    static void placeFace(MacTalkFace& face, MacTransition& transition, const MacHubModel& hub,
                          const FacePlace& place, bool shown, bool pinned, bool animated);

    const MacHeadingText& text() const { return m_text; }
    const MacHeadingIcons& icons() const { return m_icons; }
    bool iconsShown() const { return m_iconsShown; }
    const std::optional<QString>& shownRouteLine() const { return m_routeLine; }
    MacTalkFace* face() const { return m_face; }
    HeadingLine* labelText() const { return m_label; }
    QWidget* mutedSymbol() const { return m_muted; }
    HeadingLine* titleText() const { return m_title; }
    HeadingLine* detailText() const { return m_detail; }
    QWidget* iconRow() const { return m_iconRow; }
    HeadingLine* routeText() const { return m_route; }
    // The line that brings the route line in and out.
    QWidget* routeHolder() const { return m_routeHolder; }
    MacTransition& faceTransition() const { return *m_faceTransition; }
    MacTransition& detailTransition() const { return *m_detailTransition; }
    MacTransition& iconsTransition() const { return *m_iconsTransition; }
    MacTransition& routeTransition() const { return *m_routeTransition; }
    MacVoiceWaveform* waveform() const { return m_waveform; }
    // The label's colour for a tone.
    QColor labelColour(MacStripStatus::Tone tone) const;

private:
    void refreshEnvironment();
    void followPanel(MacPanelState* panel);
    void refresh();
    void refreshIcons();
    void refreshFace();

    MacHubModel& m_hub;
    Inputs m_inputs;
    MacHeadingText m_text;
    MacHeadingIcons m_icons;
    bool m_iconsShown = false;
    std::optional<QString> m_routeLine;
    MacControlEnvironment m_environment;
    QPointer<MacPanelState> m_panel;
    bool m_portraitLayout = true;
    bool m_lowResource = false;

    MacTalkFace* m_face;
    QWidget* m_textColumn = nullptr;
    QVBoxLayout* m_texts = nullptr;
    HeadingLine* m_label;
    QWidget* m_muted;
    HeadingLine* m_title;
    QWidget* m_thirdRow;
    HeadingLine* m_detail;
    QWidget* m_iconRow;
    MacModelIcon* m_modelIcon = nullptr;
    QWidget* m_iconDot;
    MacDeviceIcon* m_deviceIcon = nullptr;
    MacVoiceWaveform* m_waveform;
    QWidget* m_routeHolder;
    HeadingLine* m_route;
    MacTransition* m_faceTransition;
    MacTransition* m_detailTransition;
    MacTransition* m_iconsTransition;
    MacTransition* m_routeTransition;
};
