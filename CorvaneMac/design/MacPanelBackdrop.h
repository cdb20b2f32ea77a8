#pragma once

#include "design/MacCachedLayer.h"
#include "design/MacGlassLevel.h"
#include "design/MacGlassTheme.h"
#include "design/MacPalette.h"
#include "design/MacPanelEdgeMask.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <optional>

class BlurBehind;
class MacGlassFrost;

// The panel's body: frosted glass where the compositor can blur (and materials are on), under the
// glass theme's tint, both feathered by the edge mask. In a window that cannot blend with the
// desktop (MacOpaqueWindowKey) it fills its whole rectangle with the tint, opaque, and leaves the
// corners to the window's outline. Reads materialOff, lowResource, the opaque window and the glass
// theme from the environment. Focus changes fade over 0.18 s, glass theme changes over 0.32 s,
// and both jump with low resource. Place it below the content; it takes no input.
class MacPanelBackdrop final : public QWidget {
    Q_OBJECT

public:
    struct Look {
        bool frost = false;
        double frostAlpha = 0;
        QColor tint;
        double tintOpacity = 1;

        friend bool operator==(const Look&, const Look&) = default;
    };

    // What a backdrop draws for a level, focus and environment.
    static Look look(MacGlassLevel level, bool focused, bool materialOff, std::optional<MacGlassTheme> glassTheme,
                     MacDrawingAppearance appearance, bool opaqueWindow = false);

    // blurBehind may be null: then there is never frost.
    explicit MacPanelBackdrop(BlurBehind* blurBehind, QWidget* parent = nullptr);
    ~MacPanelBackdrop() override;

    void setLevel(MacGlassLevel level);
    void setCornerRadius(qreal radius);
    void setFocused(bool focused);

    // What is drawn now, part-way through a fade included.
    Look shownLook() const;
    const MacGlassFrost* frost() const { return m_frost.get(); }
    // The body as last drawn; a repaint of part of the panel copies it.
    const MacCachedLayer& layer() const { return m_layer; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Change { jump, focus, glassTheme };

    void readEnvironment();
    void restyle(Change change);
    void updateFrost();
    void drawBody(QPainter& painter, const Look& shown);

    MacGlassLevel m_level = MacGlassLevel::solid();
    qreal m_cornerRadius = 0;
    bool m_focused = true;
    bool m_materialOff = false;
    bool m_opaqueWindow = false;
    bool m_lowResource = false;
    std::optional<MacGlassTheme> m_glassTheme;
    MacDrawingAppearance m_appearance;
    Look m_from;
    Look m_to;
    QVariantAnimation m_fade;
    std::optional<MacPanelEdgeMask::Image> m_mask;
    std::optional<MacPanelEdgeMask::Image> m_tintedMask;
    QColor m_tintedColour;
    std::unique_ptr<MacGlassFrost> m_frost;
    MacCachedLayer m_layer;
};
