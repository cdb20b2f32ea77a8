#include "RenderScene.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cstdlib>

void RenderDesktop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient sky(0, 0, width(), height());
    sky.setColorAt(0, QColor(0x2B, 0x5F, 0xD9));
    sky.setColorAt(1, QColor(0xF2, 0x8C, 0x38));
    painter.fillRect(rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1C, 0xC8, 0x7A));
    const qreal radius = 0.3 * qMin(width(), height());
    painter.drawEllipse(QPointF(width() * 0.3, height() * 0.6), radius, radius);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(width() * 0.7, height() * 0.12, width() * 0.12, height() * 0.76));
}

QImage renderedOnDesktop(QWidget& window)
{
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    RenderDesktop desktop;
    desktop.resize(window.size());
    desktop.render(&image);
    window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int distinctColours(const QImage& image, int step)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += step)
        for (int x = 0; x < image.width(); x += step)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

std::pair<int, int> inkColumns(const QImage& image, const QRect& area, QRgb background)
{
    std::pair<int, int> columns{-1, -1};
    const QRect inside = area & image.rect();
    for (int x = inside.left(); x <= inside.right(); ++x) {
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            if (image.pixel(x, y) == background)
                continue;
            if (columns.first < 0)
                columns.first = x;
            columns.second = x;
            break;
        }
    }
    return columns;
}

QString renderFolder(const QString& suite)
{
    const QString folder = QStringLiteral(CORVANE_RENDER_ROOT) + u'/' + suite;
    QDir().mkpath(folder);
    return folder;
}

ColourScheme otherScheme(ColourScheme scheme)
{
    return scheme == ColourScheme::dark ? ColourScheme::light : ColourScheme::dark;
}

::testing::AssertionResult sameAsBuiltInScheme(const QImage& switched, const QImage& fresh, const QString& suite,
                                               const QString& name)
{
    if (switched.size() != fresh.size())
        return ::testing::AssertionFailure() << "the pictures differ in size";
    const QImage a = switched.convertToFormat(QImage::Format_ARGB32);
    const QImage b = fresh.convertToFormat(QImage::Format_ARGB32);
    QImage difference(a.size(), QImage::Format_ARGB32);
    difference.fill(Qt::black);
    int differing = 0;
    QRect area;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y))
                continue;
            ++differing;
            area |= QRect(x, y, 1, 1);
            difference.setPixel(x, y, qRgb(255, 0, 255));
        }
    }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    const QString stem = renderFolder(suite) + u'/' + name;
    switched.save(stem + QStringLiteral("-switched.png"));
    fresh.save(stem + QStringLiteral("-fresh.png"));
    difference.save(stem + QStringLiteral("-difference.png"));
    return ::testing::AssertionFailure() << differing << " pixels differ from a view built in the scheme, within ("
                                         << area.x() << ", " << area.y() << ", " << area.width() << " x "
                                         << area.height() << "); see " << qPrintable(stem) << "-*.png";
}

QImage gradientBackdrop(QSize size, qreal ratio)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(0x20, 0x70, 0xB0));
    gradient.setColorAt(1, QColor(0xF0, 0xA0, 0x30));
    painter.fillRect(QRectF(QPointF(), QSizeF(size)), gradient);
    return image;
}

int largestChannelDifference(const QImage& a, const QImage& b, const QRegion& area)
{
    int largest = 0;
    for (const QRect& rect : area.isEmpty() ? QRegion(a.rect()) : area) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q),
                                    qAlpha(p) - qAlpha(q)})
                    largest = std::max(largest, std::abs(d));
            }
        }
    }
    return largest;
}
