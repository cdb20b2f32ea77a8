#include "design/detail/BoxBlur.h"

#include "design/detail/ImageBands.h"
#include "design/detail/PixelVectors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace BoxBlur {

using namespace PixelVectors;

namespace {

constexpr int Passes = 3;

// Widths of three box blurs whose sum approximates a Gaussian of the given standard deviation.
std::array<int, Passes> boxWidths(qreal sigma)
{
    const double ideal = std::sqrt(12 * sigma * sigma / Passes + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double lowerCount =
        (12 * sigma * sigma - Passes * lower * lower - 4 * Passes * lower - 3 * Passes) / (-4.0 * lower - 4);
    const int count = int(std::lround(lowerCount));
    std::array<int, Passes> widths{};
    for (int pass = 0; pass < Passes; ++pass)
        widths[pass] = pass < count ? lower : upper;
    return widths;
}

// Four lines are blurred side by side, so that columns are read four adjacent pixels at a time:
// a step holds their four pixels, 16 bits a channel, two pixels to a vector.
constexpr int LinesAtOnce = PixelsAtOnce;

struct Step {
    Words first{};
    Words second{};

    Step& operator+=(const Step& other)
    {
        first += other.first;
        second += other.second;
        return *this;
    }

    Step& operator-=(const Step& other)
    {
        first -= other.first;
        second -= other.second;
        return *this;
    }
};

Step widened(Bytes bytes)
{
    return {lowWords(bytes), highWords(bytes)};
}

// Up to LinesAtOnce pixels, at[0], at[across]...; those past `count` read as transparent. Built
// in registers: four stores read back at once would wait for each other.
Bytes gathered(const QRgb* at, qsizetype across, int count)
{
    if (across == 1 && count == LinesAtOnce)
        return bytesAt(at);
    using Pixels = std::uint32_t __attribute__((vector_size(16)));
    const auto pixel = [&](int j) { return j < count ? at[j * across] : QRgb(0); };
    return Bytes(Pixels{pixel(0), pixel(1), pixel(2), pixel(3)});
}

void scattered(Bytes bytes, QRgb* at, qsizetype across, int count)
{
    if (across == 1 && count == LinesAtOnce) {
        storeBytes(bytes, at);
        return;
    }
    std::array<QRgb, LinesAtOnce> pixels;
    storeBytes(bytes, pixels.data());
    for (int j = 0; j < count; ++j)
        at[j * across] = pixels[std::size_t(j)];
}

// Sums of 8-bit values, with half the divisor added to round them, stay within 16 bits while what
// they are to be divided by is at most this (255 × 256 + 128 < 65536); wider boxes divide between
// passes.
constexpr int WordDivisor = 256;

// The high half of each lane's 32-bit product.
Words multipliedHigh(Words one, Words other)
{
#if defined(__SSE2__)
    return Words(_mm_mulhi_epu16(__m128i(one), __m128i(other)));
#else
    using WideLanes = std::uint32_t __attribute__((vector_size(32)));
    return __builtin_convertvector(
        (__builtin_convertvector(one, WideLanes) * __builtin_convertvector(other, WideLanes)) >> 16, Words);
#endif
}

// A division of sums rounded to the nearest whole value, in 16 bits: a reciprocal of 16 bits falls
// short by less than one, which one comparison of the remainder puts right (checked for every sum
// of 8-bit values and every divisor up to WordDivisor).
class Division {
public:
    explicit Division(int divisor)
        : m_divisor(everywhere(divisor))
        , m_half(everywhere(divisor / 2))
        , m_reciprocal(everywhere(std::min(65536 / divisor, 65535)))
    {
    }

    Step operator()(const Step& sums) const { return {quotients(sums.first), quotients(sums.second)}; }

    Bytes bytes(const Step& sums) const { return narrowed(quotients(sums.first), quotients(sums.second)); }

private:
    static Words everywhere(int value)
    {
        const auto word = std::uint16_t(value);
        return Words{word, word, word, word, word, word, word, word};
    }

    Words quotients(Words sums) const
    {
        const Words rounded = sums + m_half;
        const Words quotient = multipliedHigh(rounded, m_reciprocal);
        // A true comparison is all ones, that is minus one.
        return quotient - Words(rounded - quotient * m_divisor >= m_divisor);
    }

    Words m_divisor;
    Words m_half;
    Words m_reciprocal;
};

// Blurs lines of pixels by the three boxes: each pass sums a sliding window without dividing, and
// the sums are divided (rounded) once at the end, so a pixel costs a few additions. Beyond a line
// is transparent: the early passes also blur what spreads past its ends, so that the later ones
// bring it back as a single blur of the line would.
class LineBlur {
public:
    LineBlur(const std::array<int, Passes>& boxes, int length)
        : m_boxes(boxes)
        , m_margin(reach(boxes, 0) + *std::max_element(boxes.begin(), boxes.end()) / 2 + 1)
        , m_length(length)
        , m_sums(std::size_t(length + 2 * m_margin), Step{})
        , m_window(m_sums.size(), Step{})
    {
    }

    // Up to LinesAtOnce lines in place: pixel i of line j is at first[i * along + j * across].
    void blur(QRgb* first, qsizetype along, qsizetype across, int lines)
    {
        std::fill(m_sums.begin(), m_sums.begin() + m_margin, Step{});
        std::fill(m_sums.end() - m_margin, m_sums.end(), Step{});
        Step* sums = m_sums.data() + m_margin;
        for (int i = 0; i < m_length; ++i)
            sums[i] = widened(gathered(first + i * along, across, lines));
        std::int32_t divisor = 1;
        int spread = 0;
        for (std::size_t pass = 0; pass < Passes; ++pass) {
            const int box = m_boxes[pass];
            if (divisor * box > WordDivisor) {
                divideSums(Division(divisor), spread);
                divisor = 1;
            }
            spread = reach(m_boxes, pass + 1);
            slide(box / 2, spread);
            divisor *= box;
        }
        const Division division(divisor);
        const Step* blurred = m_sums.data() + m_margin;
        for (int i = 0; i < m_length; ++i)
            scattered(division.bytes(blurred[i]), first + i * along, across, lines);
    }

private:
    // How far the passes from `from` on reach.
    static int reach(const std::array<int, Passes>& boxes, std::size_t from)
    {
        int total = 0;
        for (std::size_t pass = from; pass < Passes; ++pass)
            total += boxes[pass] / 2;
        return total;
    }

    // Each sum, and those up to spread beyond the line, becomes the sum of the window of halfWidth
    // either side of it; the zero margins stand for what lies beyond.
    void slide(int halfWidth, int spread)
    {
        const Step* sums = m_sums.data() + m_margin;
        Step* window = m_window.data() + m_margin;
        Step total{};
        for (int i = -spread - halfWidth; i < -spread + halfWidth; ++i)
            total += sums[i];
        for (int i = -spread; i < m_length + spread; ++i) {
            total += sums[i + halfWidth];
            window[i] = total;
            total -= sums[i - halfWidth];
        }
        std::swap(m_sums, m_window);
    }

    void divideSums(const Division& division, int spread)
    {
        Step* sums = m_sums.data() + m_margin;
        for (int i = -spread; i < m_length + spread; ++i)
            sums[i] = division(sums[i]);
    }

    std::array<int, Passes> m_boxes;
    int m_margin;
    int m_length;
    std::vector<Step> m_sums;
    std::vector<Step> m_window;
};

}  // namespace

void blur(QImage& image, qreal sigma)
{
    const int width = image.width();
    const int height = image.height();
    const Rows<QRgb> rows = rowsOf(image);
    const std::array<int, Passes> boxes = boxWidths(sigma);
    const qsizetype pixels = qsizetype(width) * height;
    // Bands of whole steps of lines, rows first and then columns.
    ImageBands::run((height + LinesAtOnce - 1) / LinesAtOnce, pixels, [&](int from, int to) {
        LineBlur line(boxes, width);
        for (int y = from * LinesAtOnce; y < std::min(to * LinesAtOnce, height); y += LinesAtOnce)
            line.blur(rows[y], 1, rows.stride(), std::min(LinesAtOnce, height - y));
    });
    ImageBands::run((width + LinesAtOnce - 1) / LinesAtOnce, pixels, [&](int from, int to) {
        LineBlur line(boxes, height);
        for (int x = from * LinesAtOnce; x < std::min(to * LinesAtOnce, width); x += LinesAtOnce)
            line.blur(rows[0] + x, rows.stride(), 1, std::min(LinesAtOnce, width - x));
    });
}

}  // namespace BoxBlur
