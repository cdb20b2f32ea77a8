#include "design/MacMonospacedDigits.h"

#include "support/ProportionalDigitsFont.h"
#include "support/RenderScene.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QFont proportionalFont()
{
    QFont font(proportionalDigitsFamily());
    font.setPixelSize(40);
    return font;
}

TEST(MacMonospacedDigits, everyDigitTakesTheWidestAdvance)
{
    const QFont font = proportionalFont();
    const QFontMetricsF metrics(font);
    ASSERT_GT(metrics.horizontalAdvance(u'0'), metrics.horizontalAdvance(u'1') + 10) << "the digits differ in advance";
    const MacMonospacedDigits digits(font);
    EXPECT_DOUBLE_EQ(digits.digitAdvance(), metrics.horizontalAdvance(u'0'));
    for (const QString& text : {u"0:11"_s, u"7:48"_s, u"9:99"_s})
        EXPECT_DOUBLE_EQ(digits.width(text), digits.width(u"0:00"_s)) << qPrintable(text);
    EXPECT_DOUBLE_EQ(digits.width(u"Sending in "_s), metrics.horizontalAdvance(u"Sending in "_s));
}

TEST(MacMonospacedDigits, drawsEachDigitCentredInItsCell)
{
    const MacMonospacedDigits digits(proportionalFont());
    const QString text = u"1019"_s;
    QImage image(int(digits.width(text)) + 40, 80, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        digits.draw(painter, QRectF(20, 0, digits.width(text), 80), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    const qreal cell = digits.digitAdvance();
    for (int i = 0; i < text.size(); ++i) {
        SCOPED_TRACE(i);
        const QRect area(20 + int(i * cell), 0, int(cell), image.height());
        const auto [left, right] = inkColumns(image, area);
        ASSERT_GE(left, 0) << "a digit is drawn in its cell";
        EXPECT_NEAR((left + right + 1) / 2.0, 20 + (i + 0.5) * cell, 1.5);
    }
}

TEST(MacMonospacedDigits, alignsToEitherEdgeAndElidesAtTheEnd)
{
    const MacMonospacedDigits digits(proportionalFont());
    QImage image(400, 80, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        digits.draw(painter, QRectF(0, 0, 380, 80), Qt::AlignRight | Qt::AlignVCenter, u"11"_s);
    }
    // Two cells ending at the right edge: their ink is centred one cell from it.
    const auto [left, right] = inkColumns(image, image.rect());
    EXPECT_NEAR((left + right + 1) / 2.0, 380 - digits.digitAdvance(), 1.5);

    const QString text = u"Sending in 10.0s"_s;
    EXPECT_EQ(digits.elided(text, digits.width(text)), text);
    EXPECT_EQ(digits.elided(text, digits.width(u"Sending in 10…"_s)), u"Sending in 10…"_s);
    EXPECT_EQ(digits.elided(text, digits.width(u"Sending in 10…"_s) - 1), u"Sending in 1…"_s);
    EXPECT_EQ(digits.elided(text, 1), QString());
}

}  // namespace
