#pragma once

#include "design/MacControlState.h"
#include "speaker/MacGlowVisualModel.h"
#include "speaker/MacPortraitCue.h"
#include "strip/MacFloatingController.h"
#include "strip/MacFloatingPrefs.h"
#include "strip/MacFloatingStatus.h"

#include <QAbstractButton>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class FaceButton;
class MacButton;
class MacFloatingGrip;
class MacFloatingModel;
class MacGripDots;
class MacTextLabel;

// The floating panel's two-line status, read by screen readers as one heading: the title, and
// under it the subtitle when there is one, each cut to its size's number of lines with an
// ellipsis. While the status listens, screen readers read it as changing often.
class MacFloatingStatusText final : public QWidget {
    Q_OBJECT

public:
    // A text laid out in lines and how tall they stand.
    struct Fitted {
        QString text;  // its lines joined by line feeds
        int height = 0;
    };

    explicit MacFloatingStatusText(QWidget* parent = nullptr);

    MacTextLabel* title() const { return m_title; }
    MacTextLabel* subtitle() const { return m_subtitle; }
    const MacFloatingStatus& status() const { return m_status; }
    // The title in the accent ink while listening or speaking, when the theme has accent colours.
    void setStatus(const MacFloatingStatus& status, MacFloatingPrefs::Size size, const MacTheme& theme);
    // Takes `area`'s width and as much of its height as the texts need, centred in it when
    // `capped` (the compact card, where the subtitle keeps what the title leaves of 56 points) and
    // from its top otherwise.
    void place(const QRect& area, bool capped);

    // `text` wrapped at `width` in at most `lines` lines, the last one ending in "…" when the
    // text goes on.
    static Fitted fitted(const QString& text, const QFont& font, int width, int lines);

private:
    MacFloatingPrefs::Size m_size = MacFloatingPrefs::Size::compact;
    MacFloatingStatus m_status;
    MacTextLabel* m_title;
    MacTextLabel* m_subtitle;
};

// The floating panel's card: the face that talks, the two-line status, the pin and size buttons,
// in the large size an "Open Corvane" / "Hide" row, the grip while unpinned and the playback glow
// round the edge. It draws what its state says and changes only what differs from the last state.
// Its controls call the floating model's actions; the face and pin rectangles (top-left origin)
// go to the targets callback whenever they change, after the event loop has turned. Reduced
// transparency or increased contrast in the environment give the card an opaque fill. Main
// thread only.
class MacFloatingContent final : public QWidget {
    Q_OBJECT

public:
    using Size = MacFloatingPrefs::Size;
    using Targets = MacFloatingController::Targets;

    static constexpr qreal CornerRadius = 20;

    // Everything the card shows.
    struct State {
        MacFloatingStatus status;
        MacPortraitCue cue;
        double elapsed = 0;  // the still face's moment
        bool moving = false;
        double playbackEyes = 0;  // the still face's eyes
        QList<double> pools;  // glow levels for the light when no glow model is given
        bool isOpening = false;
        Size size = Size::compact;
        bool pinned = false;
        bool hovering = false;
        bool key = false;
        double now = 0;  // system uptime, seconds
        // Replaces the desktop's reduce-transparency setting when set.
        std::optional<bool> reduceTransparencyOverride;
        bool interactiveGrip = true;
        // None: the still face; a value: the moving portrait, shown when true.
        std::optional<bool> liveClockVisible;
        QPointer<MacGlowVisualModel> glowVisuals;
        bool glowEnabled = false;

        friend bool operator==(const State&, const State&) = default;
    };

    // `actions` must outlive the card; `uptime` gives the system uptime for the moving portrait.
    MacFloatingContent(MacFloatingModel& actions, std::function<void(const Targets&)> targets,
                       std::function<double()> uptime, QWidget* parent = nullptr);
    ~MacFloatingContent() override;

    const State& state() const { return m_state; }
    void setState(const State& state);

    // The card fills itself with the canvas colour: transparency is reduced or contrast increased.
    bool opaqueFill() const { return m_opaque; }
    // What was last handed to the targets callback.
    const std::optional<Targets>& reportedTargets() const { return m_reported; }

    FaceButton* face() const { return m_face; }
    MacFloatingStatusText* statusText() const { return m_status; }
    MacButton* pinButton() const { return m_pin; }
    MacButton* sizeButton() const { return m_sizeButton; }
    MacButton* openButton() const { return m_open; }
    MacButton* hideButton() const { return m_hide; }
    // The drag handle; hidden while pinned.
    MacFloatingGrip* grip() const { return m_grip; }
    MacGripDots* gripDots() const { return m_dots; }
    // The light round the edge, when there is one.
    QWidget* glow() const { return m_glow; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    // The texts, colours and icons that follow the state and the environment.
    void refreshTexts(const State& old, bool force);
    void refreshFace();
    void refreshGlow(const State& old, bool force);
    void refreshGrip();
    void refreshFill();
    void refreshButtonStyles();
    void layoutCard();
    // Hands the face and pin rectangles on after the event loop turns, when they changed.
    void scheduleTargets();
    void reportTargets();

    MacFloatingModel& m_actions;
    const std::function<void(const Targets&)> m_targets;
    const std::function<double()> m_uptime;
    State m_state;
    MacControlEnvironment m_environment;
    bool m_reduceTransparency = false;
    bool m_increasedContrast = false;
    bool m_opaque = false;
    QImage m_fill;
    std::optional<Targets> m_reported;
    bool m_targetsScheduled = false;

    FaceButton* m_face = nullptr;
    MacFloatingStatusText* m_status = nullptr;
    MacButton* m_pin = nullptr;
    MacButton* m_sizeButton = nullptr;
    MacButton* m_open = nullptr;
    MacButton* m_hide = nullptr;
    MacFloatingGrip* m_grip = nullptr;
    MacGripDots* m_dots = nullptr;
    QPointer<QWidget> m_glow;
};
