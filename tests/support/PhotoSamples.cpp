#include "support/PhotoSamples.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtEndian>

#include <array>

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

// Writes codes of a fixed width, least significant bit first, as GIF's LZW stream and deflate's
// fields want them.
class BitWriter {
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

// The code with its width's bits in reverse order: deflate sends Huffman codes most significant
// bit first.
quint32 reversed(quint32 code, int width)
{
    quint32 turned = 0;
    for (int bit = 0; bit < width; ++bit)
        turned |= ((code >> bit) & 1) << (width - 1 - bit);
    return turned;
}

// A zlib stream of count (at least one) zero bytes in one block of deflate's fixed codes: a
// literal zero, copies of 258 bytes from one byte back, and literal zeros for the rest.
QByteArray zlibZeros(qint64 count)
{
    constexpr quint32 LiteralZero = 0x30;  // 8 bits
    constexpr quint32 Length258 = 0xC5;    // 8 bits
    BitWriter bits;
    const auto huffman = [&bits](quint32 code, int width) { bits.write(reversed(code, width), width); };
    bits.write(1, 1);  // the last block
    bits.write(1, 2);  // of fixed codes
    huffman(LiteralZero, 8);
    qint64 left = count - 1;
    for (; left >= 258; left -= 258) {
        huffman(Length258, 8);
        huffman(0, 5);  // distance 1
    }
    for (; left > 0; --left)
        huffman(LiteralZero, 8);
    huffman(0, 7);  // end of block
    QByteArray stream("\x78\x01");
    stream += bits.finished();
    // Adler-32 of zeros: the first sum stays 1 and is added to the second once a byte.
    QByteArray adler(4, '\0');
    qToBigEndian(quint32(count % 65521) << 16 | 1, adler.data());
    return stream + adler;
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type) + data;
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    QByteArray sum(4, '\0');
    qToBigEndian(crc32(body), sum.data());
    return chunk + body + sum;
}

}  // namespace

quint32 crc32(QByteArrayView bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> made{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            made[n] = c;
        }
        return made;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray blackDeepPng(QSize size)
{
    QByteArray header(13, '\0');
    qToBigEndian(quint32(size.width()), header.data());
    qToBigEndian(quint32(size.height()), header.data() + 4);
    header[8] = 16;  // bits a sample
    header[9] = 2;   // red, green and blue
    // Each row: its filter byte (none), then six bytes a pixel, all zero.
    const qint64 rowBytes = 1 + 6 * qint64(size.width());
    return QByteArray("\x89PNG\r\n\x1A\n") + pngChunk("IHDR", header)
        + pngChunk("IDAT", zlibZeros(rowBytes * size.height())) + pngChunk("IEND", {});
}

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
    BitWriter codes;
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
