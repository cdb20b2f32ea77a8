#include "design/detail/BoxBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace BoxBlur {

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

// The four channels of a pixel side by side, so that one instruction adds them all. Signed lanes
// convert to and from floats in one instruction.
using Lanes = std::int32_t __attribute__((vector_size(16)));
using FloatLanes = float __attribute__((vector_size(16)));

// Four lines are blurred side by side, so that columns are read four adjacent pixels at a time and
// four pixels are widened or narrowed at once.
constexpr int LinesAtOnce = 4;
using Step = std::array<Lanes, LinesAtOnce>;

// Runs work for each line of a step, unrolled.
template<class Work>
void eachLine(Work&& work)
{
    [&]<std::size_t... line>(std::index_sequence<line...>) {
        (work(line), ...);
    }(std::make_index_sequence<LinesAtOnce>{});
}

// Up to LinesAtOnce pixels, at[0], at[across]...; those past `count` read as transparent.
#if defined(__SSE2__)
static_assert(LinesAtOnce == 4);

[[gnu::always_inline]] inline Step loaded(const QRgb* at, qsizetype across, int count)
{
    __m128i bytes;
    if (across == 1 && count == LinesAtOnce) {
        bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    } else {
        const auto pixel = [&](int j) { return j < count ? int(at[j * across]) : 0; };
        bytes = _mm_setr_epi32(pixel(0), pixel(1), pixel(2), pixel(3));
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(bytes, zero);
    const __m128i high = _mm_unpackhi_epi8(bytes, zero);
    return {Lanes(_mm_unpacklo_epi16(low, zero)), Lanes(_mm_unpackhi_epi16(low, zero)),
            Lanes(_mm_unpacklo_epi16(high, zero)), Lanes(_mm_unpackhi_epi16(high, zero))};
}

// Channels are 0 to 255 here, so the saturating packs narrow them exactly.
[[gnu::always_inline]] inline void stored(const Step& step, QRgb* at, qsizetype across, int count)
{
    const __m128i low = _mm_packs_epi32(__m128i(step[0]), __m128i(step[1]));
    const __m128i high = _mm_packs_epi32(__m128i(step[2]), __m128i(step[3]));
    __m128i bytes = _mm_packus_epi16(low, high);
    if (across == 1 && count == LinesAtOnce) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
        return;
    }
    for (int j = 0; j < count; ++j, bytes = _mm_srli_si128(bytes, 4))
        at[j * across] = QRgb(_mm_cvtsi128_si32(bytes));
}
#else
Step loaded(const QRgb* at, qsizetype across, int count)
{
    Step step{};
    for (int j = 0; j < count; ++j) {
        const QRgb pixel = at[j * across];
        step[std::size_t(j)] = Lanes{qBlue(pixel), qGreen(pixel), qRed(pixel), qAlpha(pixel)};
    }
    return step;
}

void stored(const Step& step, QRgb* at, qsizetype across, int count)
{
    for (int j = 0; j < count; ++j) {
        const Lanes& lanes = step[std::size_t(j)];
        at[j * across] = qRgba(lanes[2], lanes[1], lanes[0], lanes[3]);
    }
}
#endif

// Up to this divisor the division by a slightly enlarged reciprocal is exact for every sum of 8-bit
// values (checked for every sum and divisor); wider boxes divide between passes.
constexpr std::int64_t ExactDivisor = 2047;

// A division of sums rounded to the nearest whole value, by a reciprocal enlarged just enough that
// a multiple of the divisor never truncates to one less.
class Division {
public:
    explicit Division(std::int32_t divisor)
        : m_half(Lanes{} + divisor / 2)
        , m_reciprocal(FloatLanes{} + (1 + 0x1p-20f) / float(divisor))
    {
    }

    Step operator()(Step step) const
    {
        eachLine([&](std::size_t j) {
            step[j] = __builtin_convertvector(__builtin_convertvector(step[j] + m_half, FloatLanes) * m_reciprocal, Lanes);
        });
        return step;
    }

private:
    Lanes m_half;
    FloatLanes m_reciprocal;
};

// Blurs lines of pixels by the three boxes: each pass sums a sliding window without dividing, and
// the sums are divided (rounded) once at the end, so a pixel costs a few additions. Beyond a line
// is transparent.
class LineBlur {
public:
    LineBlur(const std::array<int, Passes>& boxes, int length)
        : m_boxes(boxes)
        , m_margin(*std::max_element(boxes.begin(), boxes.end()) / 2 + 1)
        , m_length(length)
        , m_sums(std::size_t(length + 2 * m_margin), Step{})
        , m_window(m_sums.size(), Step{})
    {
    }

    // Up to LinesAtOnce lines in place: pixel i of line j is at first[i * along + j * across].
    void blur(QRgb* first, qsizetype along, qsizetype across, int lines)
    {
        Step* sums = m_sums.data() + m_margin;
        for (int i = 0; i < m_length; ++i)
            sums[i] = loaded(first + i * along, across, lines);
        std::int32_t divisor = 1;
        for (const int box : m_boxes) {
            if (std::int64_t(divisor) * box > ExactDivisor) {
                divideSums(Division(divisor));
                divisor = 1;
            }
            slide(box / 2);
            divisor *= box;
        }
        const Division division(divisor);
        const Step* blurred = m_sums.data() + m_margin;
        for (int i = 0; i < m_length; ++i)
            stored(division(blurred[i]), first + i * along, across, lines);
    }

private:
    // Each sum becomes the sum of the window of halfWidth either side of it; the zero margins stand
    // for what lies beyond the line.
    void slide(int halfWidth)
    {
        const Step* sums = m_sums.data() + m_margin;
        Step* window = m_window.data() + m_margin;
        Step total{};
        for (int i = -halfWidth; i < halfWidth; ++i)
            eachLine([&](std::size_t j) { total[j] += sums[i][j]; });
        for (int i = 0; i < m_length; ++i) {
            eachLine([&](std::size_t j) {
                total[j] += sums[i + halfWidth][j];
                window[i][j] = total[j];
                total[j] -= sums[i - halfWidth][j];
            });
        }
        std::swap(m_sums, m_window);
    }

    void divideSums(const Division& division)
    {
        Step* sums = m_sums.data() + m_margin;
        for (int i = 0; i < m_length; ++i)
            sums[i] = division(sums[i]);
    }

    std::array<int, Passes> m_boxes;
    int m_margin;
    int m_length;
    std::vector<Step> m_sums;
    std::vector<Step> m_window;
};

const QRgb* row(const QImage& image, int y)
{
    return reinterpret_cast<const QRgb*>(image.constScanLine(y));
}

QRgb* row(QImage& image, int y)
{
    return reinterpret_cast<QRgb*>(image.scanLine(y));
}

}  // namespace

void blur(QImage& image, qreal sigma)
{
    const int width = image.width();
    const int height = image.height();
    const qsizetype rowStride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    QRgb* pixels = row(image, 0);
    const std::array<int, Passes> boxes = boxWidths(sigma);
    LineBlur rows(boxes, width);
    for (int y = 0; y < height; y += LinesAtOnce)
        rows.blur(pixels + y * rowStride, 1, rowStride, std::min(LinesAtOnce, height - y));
    LineBlur columns(boxes, height);
    for (int x = 0; x < width; x += LinesAtOnce)
        columns.blur(pixels + x, rowStride, 1, std::min(LinesAtOnce, width - x));
}

QImage halved(const QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    QImage half((width + 1) / 2, (height + 1) / 2, QImage::Format_ARGB32_Premultiplied);
    const int halfWidth = half.width();
    const Lanes rounding = Lanes{} + 2;
    for (int y = 0; y < half.height(); ++y) {
        const QRgb* top = row(image, 2 * y);
        const QRgb* bottom = row(image, std::min(2 * y + 1, height - 1));
        QRgb* to = row(half, y);
        for (int x = 0; x < halfWidth; x += LinesAtOnce) {
            const int count = std::min(LinesAtOnce, halfWidth - x);
            // The eight full-size pixels under four half-size ones, added in pairs; the image's last
            // column may have no right neighbour, and then counts twice.
            const int available = width - 2 * x;
            const auto pairs = [&](const QRgb* line) {
                const Step left = loaded(line + 2 * x, 1, std::min(LinesAtOnce, available));
                const Step right = available > LinesAtOnce
                    ? loaded(line + 2 * x + LinesAtOnce, 1, std::min(LinesAtOnce, available - LinesAtOnce))
                    : Step{};
                Step sum{left[0] + left[1], left[2] + left[3], right[0] + right[1], right[2] + right[3]};
                if (available < 2 * LinesAtOnce && available % 2 == 1) {
                    const int last = available - 1;
                    sum[std::size_t(last / 2)] += (last < LinesAtOnce ? left : right)[std::size_t(last % LinesAtOnce)];
                }
                return sum;
            };
            const Step upper = pairs(top);
            const Step lower = pairs(bottom);
            Step mean;
            eachLine([&](std::size_t j) { mean[j] = (upper[j] + lower[j] + rounding) >> 2; });
            stored(mean, to + x, 1, count);
        }
    }
    return half;
}

void doubled(const QImage& half, QImage& image)
{
    const int width = image.width();
    const int halfWidth = half.width();
    const int halfHeight = half.height();
    // Each half-size row widened once, with a transparent row above and below and transparent
    // pixels either side; three are kept, around the nearest one.
    const std::size_t rowSize = std::size_t(halfWidth + LinesAtOnce + 2);
    std::array<std::vector<Lanes>, 3> widened;
    widened.fill(std::vector<Lanes>(rowSize, Lanes{}));
    const auto widen = [&](int y, std::vector<Lanes>& lanes) {
        if (y < 0 || y >= halfHeight) {
            std::fill(lanes.begin(), lanes.end(), Lanes{});
            return;
        }
        // Past the row's end the last step brings transparent pixels; the margins are never written.
        for (int x = 0; x < halfWidth; x += LinesAtOnce) {
            const Step step = loaded(row(half, y) + x, 1, std::min(LinesAtOnce, halfWidth - x));
            std::copy(step.begin(), step.end(), lanes.begin() + 1 + x);
        }
    };
    widen(0, widened[1]);
    widen(1, widened[2]);
    std::vector<Lanes> blendRow(rowSize, Lanes{});
    Lanes* blend = blendRow.data() + 1;
    const Lanes rounding = Lanes{} + 8;
    for (int y = 0; y < image.height(); ++y) {
        if (y % 2 == 0 && y > 0) {
            std::rotate(widened.begin(), widened.begin() + 1, widened.end());
            widen(y / 2 + 1, widened[2]);
        }
        // The nearest half-size row and the next nearest, 3:1.
        const Lanes* nearest = widened[1].data() + 1;
        const Lanes* next = widened[y % 2 == 0 ? 0 : 2].data() + 1;
        for (int x = -1; x <= halfWidth + 1; ++x)
            blend[x] = 3 * nearest[x] + next[x];
        // Each half-size pixel gives two full-size ones, nearer it 3:1 than its neighbours.
        QRgb* to = row(image, y);
        for (int x = 0; 2 * x < width; x += 2) {
            const Lanes left = 3 * blend[x] + rounding;
            const Lanes right = 3 * blend[x + 1] + rounding;
            const Step four{(left + blend[x - 1]) >> 4, (left + blend[x + 1]) >> 4, (right + blend[x]) >> 4,
                            (right + blend[x + 2]) >> 4};
            stored(four, to + 2 * x, 1, std::min(LinesAtOnce, width - 2 * x));
        }
    }
}

}  // namespace BoxBlur
