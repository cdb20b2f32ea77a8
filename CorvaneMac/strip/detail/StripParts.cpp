/*
 * Builds the strip's status line with its waveform, and lets the button lying over them answer for
 * the line's help. present spreads one content value over indicator, icon, text, tooltip,
 * accessible name and waveform. refreshEnvironment reapplies scale, font and colours without new
 * content, because the full text is kept apart from the shortened one on screen. Both end in a
 * fresh elide, as does a resize. The open button keeps a plain pointer to the status view and
 * reads geometry and help from it at each tooltip request, so the view must still exist then.
 */
#include "strip/detail/StripParts.h"

#include "design/AccessibleFactory.h"
#include "design/MacEnvironment.h"
#include "design/MacEnvironmentKeys.h"
#include "design/MacGlassTextShadow.h"
#include "design/MacSymbol.h"
#include "design/PlainText.h"
#include "home/MacVoiceWaveform.h"
#include "speaker/MacModelIcon.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using Tone = MacStripStatus::Tone;

constexpr qreal DotSide = 5;
constexpr qreal SymbolPoints = 9.5;
constexpr qreal LineSpacing = 4;
constexpr qreal StatusSpacing = 2;
constexpr qreal TextPoints = 12;
constexpr double ModelIconSize = 11;
constexpr qreal WaveformHeight = 14;
constexpr int WaveformSamples = 36;

}  // namespace

StripIndicator::StripIndicator(QWidget* parent) : QWidget(parent)
{
    registerAccessibleInterface<StripIndicator, HiddenAccessible>();
    setObjectName(u"strip-indicator"_s);
    MacEnvironment::observe(this, [this] {
        m_environment = MacControlEnvironment::of(this);
        refresh();
    });
}

void StripIndicator::setTone(Tone tone)
{
    // The starting tone is speaking, so a first call with that tone returns here and leaves the
    // look to the environment callback's refresh.
    if (tone == m_tone)
        return;
    m_tone = tone;
    refresh();
}

// Derives colour, symbol, size and visibility from the tone and the environment together, so it
// has to run when either changes; paintEvent then only draws the cached results.
void StripIndicator::refresh()
{
    const MacTheme& theme = m_environment.theme;
    m_dot = theme.accentColours ? m_environment.colour(theme.swatches.accent)
                                : m_environment.colour(MacPalette::success);
    const qreal side = m_environment.scaled(SymbolPoints);
    switch (m_tone) {
    case Tone::problem:
        m_symbol = macTintedSymbol(u"exclamationmark.triangle.fill"_s, m_environment.colour(MacPalette::warning), side,
                                   devicePixelRatioF());
        break;
    case Tone::muted:
        m_symbol = macTintedSymbol(u"speaker.slash"_s, m_environment.colour(MacPalette::inkSecondary), side,
                                   devicePixelRatioF());
        break;
    case Tone::normal:
    case Tone::speaking:
    case Tone::listening:
        // Drops the symbol of an earlier tone, since paintEvent draws whatever pixmap is left for
        // a tone other than normal.
        m_symbol = QPixmap();
        break;
    }
    const bool shown = m_tone != Tone::speaking && m_tone != Tone::listening;
    // Only the width depends on the tone, so the line keeps its height when the mark changes. With
    // an unscaled environment the dot's widget is 5 wide and 10 high, a symbol's 10 by 10, as 9.5
    // is rounded up.
    const int width = int(std::ceil(m_tone == Tone::normal ? m_environment.scaled(DotSide) : side));
    setFixedSize(width, int(std::ceil(side)));
    setVisible(shown);
    update();
}

void StripIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (m_tone == Tone::normal) {
        const qreal side = m_environment.scaled(DotSide);
        QRectF dot(0, 0, side, side);
        // The widget is taller than the dot, so the dot is centred rather than drawn at the top.
        dot.moveCenter(QRectF(rect()).center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_dot);
        painter.drawEllipse(dot);
        return;
    }
    if (!m_symbol.isNull())
        painter.drawPixmap(QRectF(rect()), m_symbol, QRectF(m_symbol.rect()));
}

StripStatusView::StripStatusView(QWidget* parent)
    : QWidget(parent)
    , m_line(new QWidget(this))
    , m_lineLayout(new QHBoxLayout(m_line))
    , m_indicator(new StripIndicator(m_line))
    , m_text(new QLabel(m_line))
    , m_waveform(nullptr)
{
    registerAccessibleInterface<StripStatusView, CombinedAccessible>();
    setObjectName(u"strip-status"_s);
    m_line->setObjectName(u"strip-line"_s);
    m_text->setObjectName(u"strip-line-text"_s);
    m_text->setTextFormat(Qt::PlainText);
    // Ignoring the text's own width lets the layout make the label narrower than its words;
    // otherwise a long text would ask for its full width instead of being elided.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_lineLayout->setContentsMargins(0, 0, 0, 0);
    m_lineLayout->addWidget(m_indicator, 0, Qt::AlignVCenter);
    m_lineLayout->addWidget(m_text, 1, Qt::AlignVCenter);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_line);
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
}

MacModelIcon* StripStatusView::modelIcon() const
{
    // isVisibleTo asks whether the icon would show if the line did, so a window that is off screen
    // does not make the icon count as missing.
    return m_modelIcon && m_modelIcon->isVisibleTo(m_line) ? m_modelIcon : nullptr;
}

void StripStatusView::refreshEnvironment()
{
    const MacControlEnvironment environment = MacControlEnvironment::of(this);
    m_lineLayout->setSpacing(qRound(environment.scaled(LineSpacing)));
    // The cast relies on the constructor having installed a QVBoxLayout as this view's layout.
    static_cast<QVBoxLayout*>(layout())->setSpacing(qRound(environment.scaled(StatusSpacing)));
    m_text->setFont(environment.font(TextPoints, QFont::DemiBold));
    QPalette colours = m_text->palette();
    colours.setColor(QPalette::WindowText, environment.colour(MacPalette::ink));
    m_text->setPalette(colours);
    // The waveform's height is fixed when it is made: a new scale makes a new one.
    const qreal height = environment.scaled(WaveformHeight);
    // Heights are compared rounded up, as the size hint is a whole number: a scaled height of 17.5
    // is checked against 18. An unchanged height keeps the existing waveform.
    if (!m_waveform || m_waveform->sizeHint().height() != qCeil(height)) {
        // Carried over to the replacement, because the next present call, which would set it
        // again, may come much later.
        const bool speaking = m_waveform && m_waveform->isSpeaking();
        delete m_waveform;
        m_waveform = new MacVoiceWaveform(height, WaveformSamples, this);
        m_waveform->setObjectName(u"strip-waveform"_s);
        m_waveform->setSpeaking(speaking);
        layout()->addWidget(m_waveform);
    }
    MacGlassTextShadow::apply(m_line, MacEnvironment::value<MacGlassKey>(this));
    elide();
}

void StripStatusView::present(const MacStripContent& content)
{
    m_indicator->setTone(content.status.tone);
    const bool iconShown = content.showsModelIcon();
    // The icon is rebuilt only for another brand. Both dereferences need showsModelIcon to be true
    // only when the icons and their brand are present.
    if (iconShown && (!m_modelIcon || m_modelIcon->brand() != *content.icons->modelBrand)) {
        delete m_modelIcon;
        m_modelIcon = new MacModelIcon(*content.icons->modelBrand, ModelIconSize, m_line);
        // Index 1 places the icon between the indicator at 0 and the text.
        m_lineLayout->insertWidget(1, m_modelIcon, 0, Qt::AlignVCenter);
    }
    // An unwanted icon is hidden, not deleted, so the same brand can return without a rebuild.
    if (m_modelIcon)
        m_modelIcon->setVisible(iconShown);
    m_fullText = content.lineText();
    elide();
    setPlainToolTip(m_line, content.lineHelp());
    setAccessibleName(content.openLabel());
    // The waveform is made in refreshEnvironment, not in the constructor's own body, hence the
    // null check.
    if (m_waveform)
        m_waveform->setSpeaking(content.status.tone == Tone::speaking);
}

QRect StripStatusView::lineRect() const
{
    return m_line->geometry();
}

QString StripStatusView::lineHelp() const
{
    return m_line->toolTip();
}

void StripStatusView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

// Shortens from the full text each time, so a line that grows wider gets its words back. A label
// that has no real width yet, 0 or 1 pixel, receives the whole text instead of a bare ellipsis.
void StripStatusView::elide()
{
    const int room = m_text->width();
    m_text->setText(room > 1 ? m_text->fontMetrics().elidedText(m_fullText, Qt::ElideRight, room) : m_fullText);
}

StripOpenButton::StripOpenButton(const StripStatusView* label, QWidget* parent)
    : QAbstractButton(parent), m_label(label)
{
    setObjectName(u"strip-open"_s);
}

bool StripOpenButton::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QAbstractButton::event(event);
    // The button covers its label, so the label's line would never be asked for its help.
    const auto* help = static_cast<QHelpEvent*>(event);
    // Goes through global coordinates, since the button and the status view need not share a
    // parent; the result is in the button's own coordinates, like the help event's position.
    const QRect line(mapFromGlobal(m_label->mapToGlobal(m_label->lineRect().topLeft())), m_label->lineRect().size());
    if (!line.contains(help->pos()) || m_label->lineHelp().isEmpty())
        return QAbstractButton::event(event);
    // Passing the line's rectangle makes Qt hide the tip once the pointer leaves the line, so the
    // button's own help can take over elsewhere.
    QToolTip::showText(help->globalPos(), m_label->lineHelp(), this, line);
    return true;
}

void StripOpenButton::paintEvent(QPaintEvent*)
{
    // The status view it holds draws the button.
}
