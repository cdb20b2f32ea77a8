#include "design/MacMonospacedDigits.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

const QString Ellipsis = QStringLiteral("\u2026");

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Calls visit(run, isDigits) for the stretches of text that are all digits or hold none.
template<typename Visit>
void forEachRun(QStringView text, Visit visit)
{
    qsizetype from = 0;
    while (from < text.size()) {
        const bool digits = isDigit(text[from]);
        qsizetype to = from + 1;
        while (to < text.size() && isDigit(text[to]) == digits)
            ++to;
        visit(text.sliced(from, to - from), digits);
        from = to;
    }
}

}  // namespace

MacMonospacedDigits::MacMonospacedDigits(const QFont& font)
    : m_font(font)
    , m_metrics(font)
{
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        m_digitAdvance = std::max(m_digitAdvance, m_metrics.horizontalAdvance(QChar(digit)));
}

qreal MacMonospacedDigits::width(QStringView text) const
{
    qreal width = 0;
    forEachRun(text, [&](QStringView run, bool digits) {
        width += digits ? run.size() * m_digitAdvance : m_metrics.horizontalAdvance(run.toString());
    });
    return width;
}

QString MacMonospacedDigits::elided(const QString& text, qreal width) const
{
    if (this->width(text) <= width)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.toEnd();
    for (qsizetype end = graphemes.toPreviousBoundary(); end > 0; end = graphemes.toPreviousBoundary()) {
        const QString shown = text.first(end) + Ellipsis;
        if (this->width(shown) <= width)
            return shown;
    }
    return this->width(Ellipsis) <= width ? Ellipsis : QString();
}

void MacMonospacedDigits::draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, QStringView text) const
{
    qreal x = rect.left();
    if (alignment & Qt::AlignRight)
        x = rect.right() - width(text);
    else if (alignment & Qt::AlignHCenter)
        x = rect.center().x() - width(text) / 2;
    const qreal baseline = rect.top() + (rect.height() - m_metrics.height()) / 2 + m_metrics.ascent();
    painter.save();
    painter.setFont(m_font);
    forEachRun(text, [&](QStringView run, bool digits) {
        if (!digits) {
            const QString shown = run.toString();
            painter.drawText(QPointF(x, baseline), shown);
            x += m_metrics.horizontalAdvance(shown);
            return;
        }
        for (const QChar digit : run) {
            const qreal advance = m_metrics.horizontalAdvance(digit);
            painter.drawText(QPointF(x + (m_digitAdvance - advance) / 2, baseline), QString(digit));
            x += m_digitAdvance;
        }
    });
    painter.restore();
}
