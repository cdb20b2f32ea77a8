/*
 * Keeps a drawn band in an image and paints it, redrawing only when something it is drawn from has
 * changed. The environment observer stores the resolved colours, luminance and scheme;
 * currentInputs adds the size, pixel ratio and opening state, and makeBand compares the whole set
 * with the one behind the present image. Changes of environment, size, opening or visibility all
 * go through refresh, which does nothing while the widget is hidden. Painting stretches the image
 * to the widget's height and applies the presence, so neither needs a new band.
 */
#include "speaker/MacCaptionHighlight.h"

#include "design/AccessibleFactory.h"
#include "design/MacControlState.h"
#include "design/MacEnvironment.h"
#include "design/MacSoftBlur.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <array>

namespace {

constexpr double OpeningStrength = 0.75;
constexpr qreal ContrastRadius = 8;
// Without increased contrast, a line no larger than this in either direction gets no band: the
// glow's insets alone take 7 points of width and 6 of height.
constexpr qreal MinimumWidth = 8;
constexpr qreal MinimumHeight = 6;

// A position along the line, 0 at its left end and 1 at its right, and the colour's opacity there.
struct Stop {
    qreal at;
    qreal opacity;
};

// One blurred rounded band filled with a horizontal gradient of colour through rect.
struct Layer {
    QMarginsF inset;
    qreal radius;
    std::array<Stop, 4> stops;
    qreal blur;
};

constexpr Layer Glow{{3.5, 3, 3.5, 3}, 12, {{{0, 0.35}, {0.16, 1}, {0.84, 1}, {1, 0.35}}}, 7};
constexpr Layer Band{{2.5, 2, 2.5, 2}, 11, {{{0, 0.5}, {0.14, 1}, {0.86, 1}, {1, 0.5}}}, 4.5};
constexpr Layer Tint{{2.5, 2, 2.5, 2}, 11, {{{0, 0.4}, {0.16, 1}, {0.84, 1}, {1, 0.4}}}, 5.5};

// Draws layer inside line on a canvas of canvasSize at opacity, each layer on its own so blur and
// opacity do not carry over. False when the inset leaves nothing.
bool drawLayer(QPainter& painter, const QSizeF& canvasSize, const QRectF& line, const Layer& layer,
               const QColor& colour, qreal opacity)
{
    const QRectF band = line.marginsRemoved(layer.inset);
    if (band.width() <= 0 || band.height() <= 0)
        return false;
    QLinearGradient shading(line.left(), line.center().y(), line.right(), line.center().y());
    for (const Stop& stop : layer.stops)
        shading.setColorAt(stop.at, withOpacity(colour, stop.opacity));
    painter.save();
    painter.setOpacity(opacity);
    MacSoftBlur::drawBlurred(painter, QRectF(QPointF(), canvasSize), layer.blur, [&](QPainter& blurred) {
        blurred.setRenderHint(QPainter::Antialiasing);
        blurred.setPen(Qt::NoPen);
        blurred.setBrush(shading);
        blurred.drawRoundedRect(band, layer.radius, layer.radius);
    });
    painter.restore();
    return true;
}

}  // namespace

// Luminance works in opposite directions in the two schemes, while the band itself ignores it. At
// luminance 0.5 the glow is 0.245 in dark and 0.36 in light, and 0.27 in light while opening.
MacCaptionHighlight::Layers MacCaptionHighlight::layers(double luminance, ColourScheme scheme, bool opening)
{
    const double f = opening ? OpeningStrength : 1;
    if (scheme == ColourScheme::dark)
        return {f * (0.30 - 0.11 * luminance), f * 0.78, f * (0.14 - 0.05 * luminance)};
    return {f * (0.24 + 0.24 * luminance), f * 0.82, f * (0.12 + 0.14 * luminance)};
}

MacCaptionHighlight::MacCaptionHighlight(QWidget* parent)
    : QWidget(parent)
{
    registerAccessibleInterface<MacCaptionHighlight, HiddenAccessible>();
    setObjectName(QStringLiteral("caption-highlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    MacEnvironment::observe(this, [this] {
        const MacControlEnvironment environment = MacControlEnvironment::of(this);
        const MacTheme& theme = environment.theme;
        // Stored even while hidden, so the band drawn on showing uses the latest colours.
        m_environmentInputs.perimeter = environment.colour(theme.swatches.perimeter);
        m_environmentInputs.captionBand = environment.colour(theme.swatches.captionBand);
        m_environmentInputs.luminance = MacThemeColour::relativeLuminance(MacThemeColour::rgb(theme.hex));
        m_environmentInputs.scheme = environment.appearance.scheme;
        m_environmentInputs.increasedContrast = environment.appearance.increasedContrast;
        refresh();
    });
}

void MacCaptionHighlight::setOpening(bool opening)
{
    if (opening == m_opening)
        return;
    m_opening = opening;
    refresh();
}

void MacCaptionHighlight::setPresence(qreal presence)
{
    presence = std::clamp<qreal>(presence, 0, 1);
    if (presence == m_presence)
        return;
    // Applied when painting and not part of the inputs, so a transition repaints the same image
    // without blurring again.
    m_presence = presence;
    update();
}

MacCaptionHighlight::Inputs MacCaptionHighlight::currentInputs() const
{
    Inputs inputs = m_environmentInputs;
    // The height is capped at 129 points, so widgets 200 and 300 high have equal inputs and a
    // change between them draws no new band.
    inputs.size = {width(), std::min(height(), 2 * Edge + 1)};
    inputs.ratio = devicePixelRatioF();
    inputs.opening = m_opening;
    return inputs;
}

void MacCaptionHighlight::refresh()
{
    // Hidden, the band waits until it shows.
    if (isVisible() && makeBand())
        update();
}

bool MacCaptionHighlight::makeBand()
{
    Inputs inputs = currentInputs();
    // The flag is needed because a null image is also a valid result: it is remembered like any
    // other and not tried again until the inputs change.
    if (m_bandMade && inputs == m_bandInputs)
        return false;
    m_band = drawnBand(inputs);
    m_bandInputs = std::move(inputs);
    m_bandMade = true;
    return true;
}

QImage MacCaptionHighlight::drawnBand(const Inputs& inputs)
{
    const QSizeF canvas(inputs.size);
    // The widget includes the bleed, so the line is what remains after 18 points on each side: a
    // widget 44 points wide leaves a line of 8, which is still too narrow for the blurred layers.
    const QRectF line(Bleed, Bleed, std::max<qreal>(0, canvas.width() - 2 * Bleed),
                      std::max<qreal>(0, canvas.height() - 2 * Bleed));
    if (inputs.size.isEmpty() || line.isEmpty())
        return {};
    if (!inputs.increasedContrast && (line.width() <= MinimumWidth || line.height() <= MinimumHeight))
        return {};
    QImage image(inputs.size * inputs.ratio, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // Set before the painter is created, so the drawing below is in points while the image holds
    // device pixels. The fill is needed because a new image has undefined contents.
    image.setDevicePixelRatio(inputs.ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The plain band fills the whole line without insets, which is why the minimum size does not
    // apply to it.
    if (inputs.increasedContrast) {
        painter.setOpacity(inputs.opening ? OpeningStrength : 1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(inputs.captionBand);
        painter.drawRoundedRect(line, ContrastRadius, ContrastRadius);
        return image;
    }
    const Layers opacity = layers(inputs.luminance, inputs.scheme, inputs.opening);
    drawLayer(painter, canvas, line, Glow, inputs.perimeter, opacity.glow);
    if (drawLayer(painter, canvas, line, Band, inputs.captionBand, opacity.band))
        drawLayer(painter, canvas, line, Tint, inputs.perimeter, opacity.tint);
    return image;
}

void MacCaptionHighlight::paintEvent(QPaintEvent*)
{
    // Made before the paint wherever the change came first; a paint of its own (a new screen, a
    // render elsewhere) makes it here.
    makeBand();
    if (m_band.isNull() || m_presence <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_presence);
    const qreal ratio = m_band.devicePixelRatio();
    const qreal drawnHeight = m_band.height() / ratio;
    if (height() <= drawnHeight) {
        painter.drawImage(QPointF(), m_band);
        return;
    }
    // The edges as drawn, and the middle row stretched between them.
    const qreal w = m_band.width() / ratio;
    // Source rectangles are in the image's pixels, targets in points. At ratio 2, with a widget
    // 300 high and a band of 129, the top 64 points come from pixel rows 0 to 128, the middle 172
    // from rows 128 to 130 and the bottom 64 from rows 130 to 258.
    const auto rows = [&](qreal top, qreal count) { return QRectF(0, top * ratio, m_band.width(), count * ratio); };
    painter.drawImage(QRectF(0, 0, w, Edge), m_band, rows(0, Edge));
    painter.drawImage(QRectF(0, Edge, w, height() - 2 * Edge), m_band, rows(Edge, 1));
    painter.drawImage(QRectF(0, height() - Edge, w, Edge), m_band, rows(drawnHeight - Edge, Edge));
}

void MacCaptionHighlight::resizeEvent(QResizeEvent*)
{
    refresh();
}

// Catches up with changes that refresh passed over while the widget was hidden; with equal inputs
// the existing band is kept.
void MacCaptionHighlight::showEvent(QShowEvent*)
{
    refresh();
}
