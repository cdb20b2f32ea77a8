#include "support/PhotoSamples.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtEndian>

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

namespace {

// Writes codes of a fixed width, least significant bit first, as GIF's LZW stream wants them.
class GifCodeWriter {
public:
    void write(quint32 code, int width)
    {
        m_bits |= code << m_count;
        m_count += width;
        while (m_count >= 8) {
            m_bytes.append(char(m_bits & 0xFF));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    QByteArray finished()
    {
        if (m_count > 0)
            m_bytes.append(char(m_bits & 0xFF));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint32 m_bits = 0;
    int m_count = 0;
};

}  // namespace

QByteArray encodedGif(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QByteArray gif("GIF89a");
    const auto put16 = [&gif](int value) {
        gif.append(char(value & 0xFF));
        gif.append(char((value >> 8) & 0xFF));
    };
    put16(rgb.width());
    put16(rgb.height());
    gif.append(char(0xF7)).append(char(0)).append(char(0));  // a global palette of 256 colours
    for (int index = 0; index < 256; ++index)
        gif.append(char((index >> 5) * 255 / 7)).append(char(((index >> 2) & 7) * 255 / 7)).append(char((index & 3) * 255 / 3));
    gif.append(',');
    put16(0);
    put16(0);
    put16(rgb.width());
    put16(rgb.height());
    gif.append(char(0));
    gif.append(char(8));  // the minimum code size: codes of 9 bits
    // A clear code before the table would need a tenth bit keeps every code a literal pixel.
    constexpr quint32 Clear = 256;
    constexpr quint32 End = 257;
    GifCodeWriter codes;
    int sinceClear = 0;
    codes.write(Clear, 9);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            if (++sinceClear == 250) {
                codes.write(Clear, 9);
                sinceClear = 1;
            }
            const QRgb pixel = rgb.pixel(x, y);
            codes.write(quint32((qRed(pixel) >> 5) << 5 | (qGreen(pixel) >> 5) << 2 | (qBlue(pixel) >> 6)), 9);
        }
    }
    codes.write(End, 9);
    const QByteArray data = codes.finished();
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif.append(char(block.size())).append(block);
    }
    gif.append(char(0)).append(';');
    return gif;
}
