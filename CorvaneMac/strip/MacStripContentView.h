#pragma once

#include "strip/MacStripContent.h"

#include <QList>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class FaceButton;
class MacFloatingGrip;
class MacGlassPillButton;
class MacGlassRim;
class MacGripDots;
class MacPanelBackdrop;
class MacPinButton;
class QHBoxLayout;
class StripOpenButton;
class StripStatusView;

// What a MacStripContent looks like: a 300 × 56 capsule of glass with the face, the status line
// (while not pinned, a button that expands the strip) and the pin, mute, skip and expand controls
// in a row, the grip over the leading edge while not pinned, and the glow round the edge (the
// glow model's light, or a fixed light from the content's levels without one). It is built once;
// each new content changes only the parts that differ from the last. After every change it
// hands the rectangles of the controls that take clicks, in its own coordinates, to `regions`.
// The theme, the glass level and low-resource mode come from the environment.
class MacStripContentView final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal CornerRadius = 28;

    // `now`: the system uptime in seconds, the moving face's clock.
    MacStripContentView(std::function<double()> now, std::function<void(const QList<QRectF>&)> regions,
                        QWidget* parent = nullptr);

    void apply(const MacStripContent& content);
    // What was applied last.
    const std::optional<MacStripContent>& shown() const { return m_shown; }

    FaceButton* face() const { return m_face; }
    StripStatusView* status() const { return m_status; }
    StripOpenButton* openButton() const { return m_open; }
    MacPinButton* pinButton() const { return m_pin; }
    MacGlassPillButton* muteButton() const { return m_mute; }
    MacGlassPillButton* skipButton() const { return m_skip; }
    MacGlassPillButton* expandButton() const { return m_expand; }
    MacFloatingGrip* grip() const { return m_grip; }
    MacGripDots* gripDots() const { return m_dots; }
    const MacPanelBackdrop& backdrop() const { return *m_backdrop; }
    // The light round the edge: a PerimeterLightOverlay, a PerimeterLight or none.
    QWidget* glow() const { return m_glow; }
    // The opacity mute and skip go to.
    qreal playbackOpacity() const { return m_playbackOpacity; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QHBoxLayout* buildControls();
    void applyPinned(bool pinned);
    void presentFace(const MacStripContent& content);
    void applyPlayback(const MacStripContent& content);
    void applyGlow(const MacStripContent& content, bool switched);
    void fadeTo(QVariantAnimation& fade, qreal from, qreal to);
    void placeLayers();
    void reportRegions();

    const std::function<double()> m_now;
    const std::function<void(const QList<QRectF>&)> m_regions;
    std::optional<MacStripContent> m_shown;
    bool m_lowResource = false;
    MacPanelBackdrop* m_backdrop;
    MacGlassRim* m_rim;
    QWidget* m_glow = nullptr;
    QHBoxLayout* m_row;
    FaceButton* m_face;
    StripStatusView* m_status;
    StripOpenButton* m_open;
    MacPinButton* m_pin = nullptr;
    MacGlassPillButton* m_mute = nullptr;
    MacGlassPillButton* m_skip = nullptr;
    MacGlassPillButton* m_expand = nullptr;
    MacFloatingGrip* m_grip;
    MacGripDots* m_dots;
    qreal m_playbackOpacity = 1;
    QVariantAnimation m_playbackFade;
    QVariantAnimation m_dotsFade;
};
