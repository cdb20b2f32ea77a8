#pragma once

#include "design/MacPanelLayout.h"
#include "platform/AsyncTask.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class MacTransition;
class MacGlassPillButton;
class MacHubModel;
class MacLayoutSwitcher;
class MacPanelState;
class MacPushToTalk;
class MacTalkFace;

// The slim row under the home heading that stays usable while the panel is pinned: the small
// talk face in the layouts without the portrait heading, mute and skip for the hub's playback,
// and the layout switcher. Pinned with the pointer elsewhere, mute and skip fade to 0.36 (still
// clickable) and the switcher hides. The host calls refresh() when the models changed; the models
// are observed, never owned.
class MacPinnedControlsRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal FadedOpacity = 0.36;

    struct Inputs {
        bool portraitVisible = false;
        bool moving = false;
        std::optional<QString> talkUnavailable;
    };

    MacPinnedControlsRow(MacHubModel& hub, MacPushToTalk& talk, std::function<void(MacPanelLayout)> selectLayout,
                         QWidget* parent = nullptr);

    void present(const Inputs& inputs);
    void refresh();

    // The playback buttons' opacity for the pin presentation.
    static qreal buttonsOpacity(bool pinnedWithoutSheet, bool pointerInside);

    MacTalkFace* face() const { return m_face; }
    MacGlassPillButton* muteButton() const { return m_mute; }
    MacGlassPillButton* skipButton() const { return m_skip; }
    MacLayoutSwitcher* switcher() const { return m_switcher; }
    QWidget* playbackButtons() const { return m_buttons; }
    // The opacity the playback buttons are going to.
    qreal targetOpacity() const { return m_targetOpacity; }
    const AsyncTask& muteTask() const { return m_muteTask; }
    MacTransition& faceTransition() const { return *m_faceTransition; }
    MacTransition& switcherTransition() const { return *m_switcherTransition; }

private:
    void refreshEnvironment();
    void followPanel(MacPanelState* panel);
    void fadeButtonsTo(qreal opacity);

    MacHubModel& m_hub;
    Inputs m_inputs;
    QPointer<MacPanelState> m_panel;
    MacPanelLayout m_layout = MacPanelLayout::portrait;
    bool m_lowResource = false;
    MacTalkFace* m_face;
    QWidget* m_buttons;
    MacGlassPillButton* m_mute;
    MacGlassPillButton* m_skip;
    MacLayoutSwitcher* m_switcher;
    MacTransition* m_faceTransition;
    MacTransition* m_switcherTransition;
    std::optional<std::function<void()>> m_skipAction;
    bool m_mutedShown = false;
    qreal m_targetOpacity = 1;
    QVariantAnimation m_fade;
    AsyncTask m_muteTask;
};
