#include "design/MacGlassThemePicker.h"

#include "design/AccessibleFactory.h"
#include "design/ControlPainting.h"
#include "design/MacAppearancePreferences.h"
#include "design/MacButton.h"
#include "design/MacEnvironment.h"
#include "design/MacFocusRing.h"
#include "design/MacGlassTokens.h"
#include "design/MacMotion.h"
#include "design/detail/CrossFade.h"
#include "design/detail/EqualRow.h"
#include "platform/StringTable.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal TitleSpacing = 6;
constexpr qreal CardSpacing = 8;
constexpr qreal CardRadius = 10;
constexpr qreal CardPadding = 8;
constexpr qreal LineSpacing = 5;
constexpr qreal NameSize = 11;
constexpr qreal PercentSize = 9.5;
constexpr qreal NameShrinkLimit = 0.8;
constexpr qreal HoverGrowth = 1.02;
// Room around each card for its hover growth, so that the grown card is not clipped.
constexpr int GrowthRoom = 2;
constexpr int FadeMillis = 320;

// The chips: fixed sizes that do not follow the UI scale.
constexpr qreal ChipSide = 7;
constexpr qreal ChipCapsuleWidth = 16;
constexpr qreal ChipSpacing = 3;
constexpr qreal ChipsWidth = 2 * ChipSide + ChipCapsuleWidth + 2 * ChipSpacing;

const QColor GradientTop(141, 123, 168);
const QColor GradientBottom(60, 51, 80);
constexpr qreal TintBase = 0.3;
constexpr qreal TintShare = 0.7;

// The card shows the opacity the theme starts with, whatever the user set.
QString percentText(MacGlassTheme theme)
{
    return QString::number(defaultBackdropOpacity(theme)) + u'%';
}

MacButtonFace cardFace(const MacButtonState&, const MacControlEnvironment& environment)
{
    return {.cornerRadius = environment.scaled(CardRadius)};
}

// One theme's card: a small preview of the theme drawn from its own tokens.
class Swatch final : public MacButton {
public:
    Swatch(MacGlassTheme theme, QWidget* parent)
        : MacButton(displayName(theme), cardFace, parent)
        , m_theme(theme)
    {
        setObjectName(u"mac-glass-theme-"_s + rawValue(theme));
    }

    QSize sizeHint() const override
    {
        const QSizeF content = contentSize();
        const qreal padding = environment().scaled(CardPadding);
        return {int(std::ceil(content.width() + 2 * padding)) + 2 * GrowthRoom,
                int(std::ceil(content.height() + 2 * padding)) + 2 * GrowthRoom};
    }

    QSize minimumSizeHint() const override
    {
        const qreal padding = environment().scaled(CardPadding);
        return {int(std::ceil(ChipsWidth + 2 * padding)) + 2 * GrowthRoom, sizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const MacGlassTokens& tokens = MacGlassTokens::of(m_theme);
        const qreal radius = face().cornerRadius;
        const QRectF card = QRectF(rect()).adjusted(GrowthRoom, GrowthRoom, -GrowthRoom, -GrowthRoom);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isHovering() && !isSelected()) {
            painter.translate(card.center());
            painter.scale(HoverGrowth, HoverGrowth);
            painter.translate(-card.center());
        }

        QLinearGradient gradient(card.topLeft(), card.bottomRight());
        gradient.setColorAt(0, GradientTop);
        gradient.setColorAt(1, GradientBottom);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(card, radius, radius);
        const qreal tintOpacity = TintBase + TintShare * defaultBackdropOpacity(m_theme) / 100.0;
        ControlPainting::fillRounded(painter, card, radius, withOpacity(QColor(tokens.tint), tintOpacity));
        if (isSelected())
            ControlPainting::strokeInside(painter, card, radius, QColor(tokens.highlight), 2);
        else
            ControlPainting::strokeInside(painter, card, radius,
                                          withOpacity(QColor(tokens.hairlineInk), tokens.hairlineOpacity), 1);
        paintContent(painter, card, tokens);

        painter.resetTransform();
        if (MacFocusRing::shows(*this))
            paintFocusRing(painter, card, radius);
    }

private:
    QFont nameFont() const { return environment().font(NameSize, QFont::DemiBold); }
    QFont percentFont() const { return environment().font(PercentSize, QFont::Medium); }

    QSizeF contentSize() const
    {
        const QFontMetricsF name(nameFont());
        const QFontMetricsF percent(percentFont());
        const qreal width = std::max({ChipsWidth, name.horizontalAdvance(text()),
                                      percent.horizontalAdvance(percentText(m_theme))});
        const qreal spacing = environment().scaled(LineSpacing);
        return {width, ChipSide + spacing + name.height() + spacing + percent.height()};
    }

    void paintContent(QPainter& painter, const QRectF& card, const MacGlassTokens& tokens) const
    {
        const qreal padding = environment().scaled(CardPadding);
        const qreal spacing = environment().scaled(LineSpacing);
        const qreal left = card.left() + padding;
        const qreal width = card.width() - 2 * padding;
        qreal top = card.top() + padding;

        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(tokens.accent));
        painter.drawEllipse(QRectF(left, top, ChipSide, ChipSide));
        ControlPainting::fillCapsule(painter, QRectF(left + ChipSide + ChipSpacing, top, ChipCapsuleWidth, ChipSide),
                                     QColor(tokens.highlight));
        painter.setBrush(QColor(tokens.active));
        painter.drawEllipse(QRectF(left + ChipSide + ChipCapsuleWidth + 2 * ChipSpacing, top, ChipSide, ChipSide));
        top += ChipSide + spacing;

        // The name shrinks to fit, down to 0.8 of its size, and is cut short beyond that.
        QFont name = nameFont();
        const qreal needed = QFontMetricsF(name).horizontalAdvance(text());
        if (needed > width && needed > 0)
            name.setPointSizeF(name.pointSizeF() * std::max(NameShrinkLimit, width / needed));
        const QFontMetricsF nameMetrics(name);
        painter.setFont(name);
        painter.setPen(QColor(tokens.ink));
        const QRectF nameLine(left, top, width, nameMetrics.height());
        painter.drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         nameMetrics.elidedText(text(), Qt::ElideRight, width));
        top = nameLine.bottom() + spacing;

        const QFont percent = percentFont();
        painter.setFont(percent);
        painter.setPen(QColor(tokens.muted));
        painter.drawText(QRectF(left, top, width, QFontMetricsF(percent).height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, percentText(m_theme));
    }

    MacGlassTheme m_theme;
};

}  // namespace

MacGlassThemePicker::MacGlassThemePicker(MacAppearancePreferences* appearance, QWidget* parent)
    : QWidget(parent)
    , m_appearance(appearance)
    , m_title(new QLabel(localized(QT_TRANSLATE_NOOP("MacPolish", "Theme"), "MacPolish"), this))
{
    registerAccessibleInterface<MacGlassThemePicker, GroupAccessible>();
    setObjectName(u"mac-glass-theme"_s);
    setAccessibleName(m_title->text());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (const MacGlassTheme theme : allGlassThemes) {
        auto* swatch = new Swatch(theme, this);
        connect(swatch, &QAbstractButton::clicked, this, [this, theme] { choose(theme); });
        m_swatches.append(swatch);
    }
    connect(appearance, &MacAppearancePreferences::glassThemeChanged, this, &MacGlassThemePicker::showSelection);
    showSelection();
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        m_title->setFont(m_environment.controlFont(QFont::Normal));
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, m_environment.colour(MacPalette::inkSecondary));
        m_title->setPalette(palette);
        updateGeometry();
        place();
    });
}

MacButton* MacGlassThemePicker::swatch(MacGlassTheme theme) const
{
    return m_swatches.value(std::find(allGlassThemes.begin(), allGlassThemes.end(), theme) - allGlassThemes.begin());
}

void MacGlassThemePicker::choose(MacGlassTheme theme)
{
    if (!m_environment.lowResource)
        crossFade(window(), FadeMillis, MacMotion::easeInOut());
    m_appearance->setGlassTheme(theme);
}

void MacGlassThemePicker::showSelection()
{
    for (qsizetype index = 0; index < m_swatches.size(); ++index)
        m_swatches[index]->setSelected(allGlassThemes[std::size_t(index)] == m_appearance->glassTheme());
}

qreal MacGlassThemePicker::titleHeight() const
{
    return QFontMetricsF(m_title->font()).height();
}

QSize MacGlassThemePicker::sizeHint() const
{
    const QSizeF row = EqualRow::hint(m_swatches, m_environment.scaled(CardSpacing) - 2 * GrowthRoom);
    return {int(std::ceil(std::max<qreal>(row.width(), m_title->sizeHint().width()))),
            int(std::ceil(titleHeight() + m_environment.scaled(TitleSpacing) + row.height()))};
}

QSize MacGlassThemePicker::minimumSizeHint() const
{
    qreal width = 0;
    for (const MacButton* swatch : m_swatches)
        width += swatch->minimumSizeHint().width();
    return {int(std::ceil(width)), sizeHint().height()};
}

void MacGlassThemePicker::resizeEvent(QResizeEvent*)
{
    place();
}

void MacGlassThemePicker::place()
{
    const qreal title = titleHeight();
    m_title->setGeometry(0, 0, width(), int(std::ceil(title)));
    const qreal top = title + m_environment.scaled(TitleSpacing) - GrowthRoom;
    EqualRow::place(m_swatches, QRectF(0, top, width(), height() - top),
                    m_environment.scaled(CardSpacing) - 2 * GrowthRoom);
}
