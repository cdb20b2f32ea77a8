#pragma once

#include <QImage>

#include <bit>
#include <cstdint>
#include <cstring>

// Premultiplied ARGB pixels as vectors, for the soft blur: four pixels' bytes at once, widened to
// 16 bits a channel two pixels at a time. The compiler turns the operations on them into SIMD
// instructions wherever the target has them.
namespace PixelVectors {

// A channel's byte widens to its word's low byte.
static_assert(std::endian::native == std::endian::little);
constexpr int PixelsAtOnce = 4;
using Bytes = std::uint8_t __attribute__((vector_size(16)));
using Words = std::uint16_t __attribute__((vector_size(16)));

inline Bytes bytesAt(const QRgb* at)
{
    Bytes bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    return bytes;
}

inline void storeBytes(Bytes bytes, QRgb* at)
{
    std::memcpy(at, &bytes, sizeof bytes);
}

inline Words wordsAt(const std::uint16_t* at)
{
    Words words;
    std::memcpy(&words, at, sizeof words);
    return words;
}

inline void storeWords(Words words, std::uint16_t* at)
{
    std::memcpy(at, &words, sizeof words);
}

// The first two pixels of bytes, and the last two, widened.
inline Words lowWords(Bytes bytes)
{
    return Words(__builtin_shufflevector(bytes, Bytes{}, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
}

inline Words highWords(Bytes bytes)
{
    return Words(__builtin_shufflevector(bytes, Bytes{}, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
}

// Four pixels of 0 to 255 a channel narrowed back to bytes.
inline Bytes narrowed(Words first, Words second)
{
    return __builtin_shufflevector(Bytes(first), Bytes(second), 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28,
                                   30);
}

// An image's rows, found once on the calling thread: asking the image for a row from several
// threads at once is not safe.
template<class Pixel>
class Rows {
public:
    explicit Rows(Pixel* first, qsizetype bytesPerLine)
        : m_first(first)
        , m_stride(bytesPerLine / qsizetype(sizeof(QRgb)))
    {
    }

    Pixel* operator[](int y) const { return m_first + y * m_stride; }
    qsizetype stride() const { return m_stride; }

private:
    Pixel* m_first;
    qsizetype m_stride;
};

inline Rows<const QRgb> rowsOf(const QImage& image)
{
    return Rows<const QRgb>(reinterpret_cast<const QRgb*>(image.constBits()), image.bytesPerLine());
}

inline Rows<QRgb> rowsOf(QImage& image)
{
    return Rows<QRgb>(reinterpret_cast<QRgb*>(image.bits()), image.bytesPerLine());
}

}  // namespace PixelVectors
