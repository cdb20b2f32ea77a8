#include "design/MacPortraitPreview.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacPortraitDrawing.h"

#include <QAccessibleWidget>
#include <QPainter>

namespace {

// The art is drawn at four times the preview's side, so it stays sharp on dense screens.
constexpr int ArtSide = 4 * MacPortraitPreview::Side;
// The eyes glow as at 0.7 of full playback: level 8 of 12.
constexpr qreal EyeGlow = 8.0 / 12.0;

}  // namespace

MacPortraitPreview::MacPortraitPreview(QWidget* parent)
    : QWidget(parent)
{
    registerAccessibleInterface<MacPortraitPreview, HiddenAccessible>();
    setFixedSize(Side, Side);
    MacEnvironment::observe(this, [this] {
        const MacTheme theme = MacEnvironment::value<MacThemeKey>(this);
        setPigment({theme.hex, theme.greyscaleFace, false, false});
    });
}

const QImage& MacPortraitPreview::artwork()
{
    static const QImage art = MacPortraitDrawing::face(ArtSide, {}, MacPortraitDrawing::Eyes{.glow = EyeGlow});
    return art;
}

void MacPortraitPreview::setPigment(const MacPortraitPigment& pigment)
{
    if (!m_image.isNull() && pigment == m_pigment)
        return;
    m_pigment = pigment;
    m_image = artwork().copy();
    m_pigment.recolour(m_image);
    update();
}

QSize MacPortraitPreview::sizeHint() const
{
    return {Side, Side};
}

void MacPortraitPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), m_image);
}
