#include "RenderScene.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QSet>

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

int distinctColours(const QImage& image, int step)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += step)
        for (int x = 0; x < image.width(); x += step)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

QString renderFolder(const QString& suite)
{
    const QString folder = QStringLiteral(CORVANE_RENDER_ROOT) + u'/' + suite;
    QDir().mkpath(folder);
    return folder;
}
