#include "talkviews/MacTalkKey.h"

#include "design/ControlPainting.h"
#include "design/MacEnvironment.h"
#include "design/MacPanelEdgeMask.h"
#include "design/MacSurfaceFill.h"
#include "design/MacSymbol.h"
#include "platform/StringTable.h"
#include "shell/MacPanelEnvironmentKeys.h"
#include "talk/MacPushToTalk.h"
#include "talkviews/MacRecipientViews.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal HorizontalPadding = 14;
constexpr qreal VerticalPadding = 8;
constexpr qreal LeastHeight = 62;
constexpr qreal Spacing = 12;
constexpr qreal LineSpacing = 4;
constexpr qreal SymbolPoints = 16;
constexpr qreal CornerRadius = 12;
const QString Dot = u" · "_s;

}  // namespace

MacTalkKey::MacTalkKey(MacPushToTalk* talk, std::optional<SessionCard> recipient, QWidget* parent)
    : QAbstractButton(parent)
    , m_talk(talk)
    , m_recipient(std::move(recipient))
{
    setObjectName(QString::fromLatin1(Identifier));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setText(localized("Stop and review"));
    setAccessibleName(text());
    setAccessibleDescription(localized("Microphone open · %1").arg(valueText()));
    connect(this, &QAbstractButton::clicked, this, &MacTalkKey::activate);
    connect(m_talk, &MacPushToTalk::elapsedChanged, this, qOverload<>(&QWidget::update));
    connect(&m_focus, &MacPanelFocusFollower::requested, this, &MacTalkKey::followPanelFocus);
    MacEnvironment::observe(this, [this] { refreshEnvironment(); });
}

QString MacTalkKey::subtitle() const
{
    if (!m_recipient)
        return localized("Microphone open · Say who it’s for", "MacPolish");
    return localized("Microphone open · %1").arg(recipientTexts(*m_recipient, m_talk->eligibleRecipients()).title);
}

QString MacTalkKey::detail() const
{
    return m_recipient ? recipientKeyDetail(*m_recipient) : QString();
}

QString MacTalkKey::valueText() const
{
    if (!m_recipient)
        return localized("Say who it’s for");
    const QString title = recipientTexts(*m_recipient, m_talk->eligibleRecipients()).title;
    const QString more = detail();
    if (title.isEmpty() || more.isEmpty())
        return title + more;
    return title + Dot + more;
}

QString MacTalkKey::elapsedText(int seconds)
{
    const int shown = std::max(seconds, 0);
    return u"%1:%2"_s.arg(shown / 60).arg(shown % 60, 2, 10, QChar(u'0'));
}

void MacTalkKey::refreshEnvironment()
{
    m_environment = MacControlEnvironment::of(this);
    m_elapsedFont = MacMonospacedDigits(m_environment.font(12, QFont::Normal));
    m_focus.follow(MacEnvironment::value<MacPanelStateKey>(this));
    updateGeometry();
}

void MacTalkKey::followPanelFocus()
{
    if (m_focus.asksFor(QString::fromLatin1(Identifier)))
        setFocus(Qt::OtherFocusReason);
    // Assistive technologies move to the key whatever the panel asked for.
    if (QAccessible::isActive()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void MacTalkKey::mousePressEvent(QMouseEvent* event)
{
    // The press goes to the controller at once; its mouse-up monitor delivers the release.
    if (isEnabled() && event->button() == Qt::LeftButton)
        m_talk->press(MacTalkInput::stop, true);
    QAbstractButton::mousePressEvent(event);
}

void MacTalkKey::activate()
{
    const MacTalkPress& press = m_talk->pressState();
    if (press.down)
        return;
    if (press.justReleased(MacTalkInput::stop, m_talk->monotonicNow()))
        return;
    m_talk->press(MacTalkInput::stop, false);
    m_talk->release(MacTalkInput::stop);
}

void MacTalkKey::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MacTalkKey::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

QSize MacTalkKey::sizeHint() const
{
    const QFontMetricsF title(m_environment.font(13, QFont::DemiBold));
    const QFontMetricsF line(m_environment.font(12, QFont::Normal));
    const int lines = detail().isEmpty() ? 1 : 2;
    const qreal text = title.height() + lines * (line.height() + m_environment.scaled(LineSpacing));
    const qreal height = std::max(m_environment.scaled(LeastHeight), text + 2 * m_environment.scaled(VerticalPadding));
    return {240, int(std::ceil(height))};
}

void MacTalkKey::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = rect();
    const qreal radius = m_environment.scaled(CornerRadius);
    const bool enabled = isEnabled();
    if (enabled) {
        ControlPainting::fillRounded(painter, shape, radius, m_environment.colour(MacPalette::ink));
    } else {
        MacSurfaceFill{m_environment.glass, MacSurfaceRole::card, m_environment.colour(MacPalette::canvas)}.paint(
            painter, MacPanelEdgeMask::roundedRect(shape, radius), m_environment.appearance);
        const QColor border = m_environment.appearance.increasedContrast ? m_environment.colour(MacPalette::ink)
                                                                         : m_environment.colour(MacPalette::separator);
        ControlPainting::strokeInside(painter, shape, radius, border, 1);
    }
    if (enabled && m_hovering)
        ControlPainting::strokeInside(painter, shape, radius, Qt::white, 1);
    if (hasFocus())
        ControlPainting::strokeInside(painter, shape, radius, m_environment.colour(m_environment.theme.swatches.focus),
                                      ControlPainting::FocusRingWidth);

    const QColor label = m_environment.colour(enabled ? MacPalette::surface : MacPalette::inkSecondary);
    const QRectF content = shape.adjusted(m_environment.scaled(HorizontalPadding), m_environment.scaled(VerticalPadding),
                                          -m_environment.scaled(HorizontalPadding), -m_environment.scaled(VerticalPadding));
    const qreal symbol = m_environment.scaled(SymbolPoints);
    const QPixmap stop = macTintedSymbol(
        u"stop.fill"_s, m_environment.colour(enabled ? MacPalette::stop : MacPalette::inkSecondary), symbol,
        devicePixelRatioF());
    painter.drawPixmap(QRectF(content.left(), content.center().y() - symbol / 2, symbol, symbol), stop,
                       QRectF(stop.rect()));

    // The elapsed time keeps its width as it counts, so the texts beside it stay put.
    const QString elapsed = elapsedText(m_talk->elapsed());
    const qreal elapsedWidth = m_elapsedFont.width(elapsed);
    painter.setPen(label);
    m_elapsedFont.draw(painter, content, Qt::AlignRight | Qt::AlignVCenter, elapsed);

    const qreal spacing = m_environment.scaled(Spacing);
    const qreal left = content.left() + symbol + spacing;
    const qreal width = content.right() - elapsedWidth - spacing - left;
    const QFont titleFont = m_environment.font(13, QFont::DemiBold);
    const QFont lineFont = m_environment.font(12, QFont::Normal);
    QStringList lines{subtitle()};
    if (!detail().isEmpty())
        lines.append(detail());
    const qreal lineGap = m_environment.scaled(LineSpacing);
    qreal height = QFontMetricsF(titleFont).height();
    for (qsizetype i = 0; i < lines.size(); ++i)
        height += lineGap + QFontMetricsF(lineFont).height();
    qreal y = content.center().y() - height / 2;
    painter.setFont(titleFont);
    painter.drawText(QRectF(left, y, width, QFontMetricsF(titleFont).height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont).elidedText(text(), Qt::ElideRight, width));
    y += QFontMetricsF(titleFont).height();
    painter.setFont(lineFont);
    for (const QString& line : std::as_const(lines)) {
        y += lineGap;
        painter.drawText(QRectF(left, y, width, QFontMetricsF(lineFont).height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(lineFont).elidedText(line, Qt::ElideRight, width));
        y += QFontMetricsF(lineFont).height();
    }
}
