#include "support/PhotoSamples.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRandomGenerator>

QImage samplePhoto(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator noise(seed);
    const int width = size.width();
    const int height = size.height();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 grain = noise.generate();
            const int red = (x * 255 / width + int(grain & 0x1F)) & 0xFF;
            const int green = (y * 255 / height + int((grain >> 8) & 0x1F)) & 0xFF;
            const int blue = ((x + y) * 127 / (width + height) + int((grain >> 16) & 0x3F)) & 0xFF;
            row[x] = qRgb(red, green, blue);
        }
    }
    return image;
}

QByteArray encodedImage(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    QImageWriter(&device, format).write(image);
    return bytes;
}

QByteArray decompressionBomb()
{
    QImage bomb(5000, 5000, QImage::Format_Mono);
    bomb.fill(0);
    return encodedImage(bomb, "png");
}
