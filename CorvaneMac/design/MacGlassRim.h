#pragma once

#include "design/MacCachedLayer.h"
#include "design/MacGlassLevel.h"
#include "design/MacGlassTokens.h"
#include "design/MacPalette.h"

#include <QWidget>

// The rim of a glass surface: on glass a specular line that fades out below the top, and always a
// hairline border, in ink under increased contrast. Reads the glass tokens, the glass level and the
// contrast from the environment; an overlay that takes no input. It strokes only when what it
// draws changed, and a repaint copies the rim it drew.
class MacGlassRim final : public QWidget {
    Q_OBJECT

public:
    explicit MacGlassRim(QWidget* parent = nullptr);

    void setCornerRadius(qreal radius);
    const MacCachedLayer& layer() const { return m_layer; }

    static void paint(QPainter& painter, const QRectF& rect, qreal cornerRadius, const MacGlassTokens& tokens,
                      MacGlassLevel level, MacDrawingAppearance appearance);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_cornerRadius = 0;
    MacGlassTokens m_tokens;
    MacGlassLevel m_level = MacGlassLevel::solid();
    MacDrawingAppearance m_appearance;
    // The rim as last drawn; a repaint under the light copies it.
    MacCachedLayer m_layer;
};
