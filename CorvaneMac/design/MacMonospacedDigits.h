#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

class QPainter;
class QRectF;

// Text in a font whose digits all take one advance, the widest digit's, so that a number that
// counts (an elapsed time, a countdown, a caption's clock) keeps its width and nothing beside it
// moves. Each digit is centred in its cell; every other character keeps its own advance. Many
// fonts have proportional digits, and this Qt cannot ask a font for its tabular ones.
class MacMonospacedDigits
{
public:
    explicit MacMonospacedDigits(const QFont& font);

    const QFont& font() const { return m_font; }
    qreal digitAdvance() const { return m_digitAdvance; }
    qreal height() const { return m_metrics.height(); }
    qreal width(QStringView text) const;
    // The text cut at its end, with "…", to fit width; whole when it fits.
    QString elided(const QString& text, qreal width) const;
    // Draws text in the painter's pen on one line vertically centred in rect, from its left edge, or
    // ending at its right edge or centred in it as alignment says.
    void draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, QStringView text) const;

private:
    QFont m_font;
    QFontMetricsF m_metrics;
    qreal m_digitAdvance = 0;
};
