#include "talkviews/MacVoiceLiveCaptureCard.h"

#include "design/LayoutMetrics.h"
#include "design/MacEnvironment.h"
#include "platform/StringTable.h"
#include "talkviews/TalkText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct CardSizes {
    qreal rowSpacing, horizontalPadding, verticalPadding, meterHeight, barWidth, barMaximum, statusPoints,
        partialPoints;
    int partialLines;
};

constexpr CardSizes Full{8, 12, 10, 18, 3, 16, 12.5, 14, 6};
constexpr CardSizes Compact{5, 10, 7, 14, 2.5, 13, 11.5, 12.5, 4};
constexpr qreal BarSpacing = 2.5;
constexpr qreal LeastBarHeight = 3;
constexpr qreal CornerRadius = 10;
constexpr int LevelMotionMilliseconds = 80;

const CardSizes& sizes(bool compact)
{
    return compact ? Compact : Full;
}

}  // namespace

MacVoiceLiveCaptureCard::MacVoiceLiveCaptureCard(bool compact, QWidget* parent)
    : QWidget(parent)
    , m_compact(compact)
    , m_meter(new QWidget(this))
    , m_status(new MacTextLabel(QString(), MacTextLabel::Font::callout, MacPalette::inkSecondary, this))
    , m_partial(new MacTextLabel(QString(), MacTextLabel::Font::callout, MacPalette::ink, this))
{
    setObjectName(u"voice-live-card"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_meter->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_status->sized(sizes(compact).statusPoints, QFont::DemiBold);
    m_partial->setObjectName(u"voice-live-partial"_s);
    m_partial->wrapping().sized(sizes(compact).partialPoints, QFont::Medium);
    m_partial->hide();
    auto* column = new QVBoxLayout(this);
    auto* status = new QHBoxLayout;
    status->addWidget(m_meter);
    status->addWidget(m_status);
    status->addStretch(1);
    column->addLayout(status);
    column->addWidget(m_partial);
    m_levelMotion.setEasingCurve(QEasingCurve::OutCubic);
    m_levelMotion.setDuration(LevelMotionMilliseconds);
    connect(&m_levelMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shownLevel = value.toDouble();
        update();
    });
    setContinuing(false);
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
}

double MacVoiceLiveCaptureCard::meterBarHeight(double weight, double level, bool compact)
{
    const double raw = weight * level + (level > 0.04 ? 0.14 : 0.08);
    const double height = raw >= 1 ? 1 : std::max(raw, 0.08);
    return std::max(sizes(compact).barMaximum * height, LeastBarHeight);
}

std::array<double, 8> MacVoiceLiveCaptureCard::shownBarHeights() const
{
    std::array<double, 8> heights{};
    for (size_t i = 0; i < MeterWeights.size(); ++i)
        heights[i] = meterBarHeight(MeterWeights[i], m_shownLevel, m_compact);
    return heights;
}

void MacVoiceLiveCaptureCard::setLevel(double level)
{
    if (level == m_level)
        return;
    m_level = level;
    m_levelMotion.stop();
    if (m_environment.lowResource || !isVisible()) {
        m_shownLevel = level;
        update();
        return;
    }
    m_levelMotion.setStartValue(m_shownLevel);
    m_levelMotion.setEndValue(level);
    m_levelMotion.start();
}

void MacVoiceLiveCaptureCard::setPartial(const QString& partial)
{
    m_partial->setText(partial);
    m_partial->setVisible(!partial.isEmpty());
    refreshAccessibility();
}

void MacVoiceLiveCaptureCard::setContinuing(bool continuing)
{
    m_continuing = continuing;
    m_status->setText(continuing ? localized("Adding to draft…") : localized("Listening…"));
    refreshAccessibility();
}

QString MacVoiceLiveCaptureCard::statusText() const
{
    return m_status->text();
}

QString MacVoiceLiveCaptureCard::partialText() const
{
    return m_partial->isVisibleTo(this) ? m_partial->text() : QString();
}

void MacVoiceLiveCaptureCard::refreshAccessibility()
{
    const QString partial = m_partial->text();
    setAccessibleName(partial.isEmpty() ? m_status->text() : m_status->text() + u", "_s + partial);
}

void MacVoiceLiveCaptureCard::refreshEnvironment()
{
    m_environment = MacControlEnvironment::of(this);
    const CardSizes& size = sizes(m_compact);
    auto* column = static_cast<QVBoxLayout*>(layout());
    const int horizontal = LayoutMetrics::pixels(m_environment.scaled(size.horizontalPadding));
    const int vertical = LayoutMetrics::pixels(m_environment.scaled(size.verticalPadding));
    column->setContentsMargins(horizontal, vertical, horizontal, vertical);
    column->setSpacing(LayoutMetrics::pixels(m_environment.scaled(size.rowSpacing)));
    static_cast<QHBoxLayout*>(column->itemAt(0)->layout())->setSpacing(LayoutMetrics::pixels(m_environment.scaled(8)));
    const qreal meterWidth = 8 * size.barWidth + 7 * BarSpacing;
    m_meter->setFixedSize(LayoutMetrics::pixels(m_environment.scaled(meterWidth)) + 1,
                          LayoutMetrics::pixels(m_environment.scaled(size.meterHeight)));
    const QFont partial = m_environment.font(size.partialPoints, QFont::Medium);
    m_partial->setMaximumHeight(QFontMetrics(partial).lineSpacing() * size.partialLines + 2);
    if (m_environment.lowResource) {
        m_levelMotion.stop();
        m_shownLevel = m_level;
    }
}

void MacVoiceLiveCaptureCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = m_environment.scaled(CornerRadius);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(card, m_environment.ink(0.05));

    const CardSizes& size = sizes(m_compact);
    const QColor bar = m_environment.theme.accentColours ? m_environment.colour(m_environment.theme.swatches.accent)
                                                         : m_environment.colour(MacPalette::ink);
    const QRectF meter = m_meter->geometry();
    const qreal width = m_environment.scaled(size.barWidth);
    const qreal step = width + m_environment.scaled(BarSpacing);
    const std::array<double, 8> heights = shownBarHeights();
    for (size_t i = 0; i < heights.size(); ++i) {
        const qreal height = m_environment.scaled(heights[i]);
        const QRectF shape(meter.left() + i * step, meter.center().y() - height / 2, width, height);
        QPainterPath capsule;
        capsule.addRoundedRect(shape, width / 2, width / 2);
        painter.fillPath(capsule, bar);
    }
}
