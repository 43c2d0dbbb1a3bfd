#include "PosterRaster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace u3d::poster {
namespace {

/// Lines and points lying on a face are drawn over it: their nearness is raised by this
/// share of its size (for a perspective depth 1/z, about this share of the distance).
constexpr float kLineDepthBias = 2e-4f;

std::uint8_t Channel(float value)
{
    if (!(value > 0)) // also NaN
        return 0;
    if (value >= 1)
        return 255;
    return static_cast<std::uint8_t>(std::lround(value * 255.0f));
}

/// First sample index whose centre is at or after the fixed-point coordinate.
std::int64_t FirstSampleFrom(std::int64_t fixed)
{
    // centre of sample i: i * kSubSteps + kSubSteps / 2
    const std::int64_t shifted = fixed - kSubSteps / 2;
    return shifted >= 0 ? (shifted + kSubSteps - 1) / kSubSteps : -((-shifted) / kSubSteps);
}

/// Last sample index whose centre is at or before the fixed-point coordinate.
std::int64_t LastSampleUpTo(std::int64_t fixed)
{
    const std::int64_t shifted = fixed - kSubSteps / 2;
    return shifted >= 0 ? shifted / kSubSteps : -((-shifted + kSubSteps - 1) / kSubSteps);
}

} // namespace

std::uint32_t PackColour(const Rgb& colour)
{
    return std::uint32_t{Channel(colour.r)} << 16 | std::uint32_t{Channel(colour.g)} << 8 | Channel(colour.b);
}

SampleBand::SampleBand(int width, int maxHeight, std::uint32_t background)
    : m_width(width), m_background(background),
      m_colour(static_cast<std::size_t>(width) * static_cast<std::size_t>(maxHeight)),
      m_nearness(m_colour.size())
{
}

void SampleBand::Start(int top, int height)
{
    m_top = top;
    m_height = height;
    const std::size_t used = static_cast<std::size_t>(m_width) * static_cast<std::size_t>(height);
    std::fill_n(m_colour.begin(), used, m_background);
    std::fill_n(m_nearness.begin(), used, -std::numeric_limits<float>::infinity());
}

void SampleBand::FillTriangle(const ScreenVertex& a, const ScreenVertex& b0, const ScreenVertex& c0, std::uint32_t colour)
{
    const ScreenVertex* b = &b0;
    const ScreenVertex* c = &c0;
    // Twice the signed area, in fixed-point units squared; a positive one after the swap
    // makes every edge function non-negative inside, whichever way the face is wound.
    std::int64_t area = std::int64_t{b->x - a.x} * (c->y - a.y) - std::int64_t{b->y - a.y} * (c->x - a.x);
    if (area == 0)
        return;
    if (area < 0) {
        std::swap(b, c);
        area = -area;
    }

    const std::int64_t minX = std::max<std::int64_t>(FirstSampleFrom(std::min({a.x, b->x, c->x})), 0);
    const std::int64_t maxX = std::min<std::int64_t>(LastSampleUpTo(std::max({a.x, b->x, c->x})), m_width - 1);
    const std::int64_t minY = std::max<std::int64_t>(FirstSampleFrom(std::min({a.y, b->y, c->y})), m_top);
    const std::int64_t maxY = std::min<std::int64_t>(LastSampleUpTo(std::max({a.y, b->y, c->y})), Bottom() - 1);
    if (minX > maxX || minY > maxY)
        return;

    // Edge function of the edge p -> q at s: (q - p) x (s - p), non-negative inside.
    struct Edge {
        std::int64_t stepX, stepY, start;
    };
    const std::int64_t startX = minX * kSubSteps + kSubSteps / 2;
    const std::int64_t startY = minY * kSubSteps + kSubSteps / 2;
    auto makeEdge = [&](const ScreenVertex& p, const ScreenVertex& q) {
        const std::int64_t dx = q.x - p.x, dy = q.y - p.y;
        return Edge{-dy * kSubSteps, dx * kSubSteps, dx * (startY - p.y) - dy * (startX - p.x)};
    };
    const Edge e0 = makeEdge(a, *b), e1 = makeEdge(*b, *c), e2 = makeEdge(*c, a);

    // Nearness is a plane over the screen: n = n_a + gx (x - a.x) + gy (y - a.y).
    const double bx = b->x - a.x, by = b->y - a.y, cx = c->x - a.x, cy = c->y - a.y;
    const double nb = double{b->nearness} - a.nearness, nc = double{c->nearness} - a.nearness;
    const double det = static_cast<double>(area);
    const double gx = (nb * cy - nc * by) / det * kSubSteps;
    const double gy = (nc * bx - nb * cx) / det * kSubSteps;
    const double nearnessStart = a.nearness + gx * static_cast<double>(startX - a.x) / kSubSteps
        + gy * static_cast<double>(startY - a.y) / kSubSteps;

    std::int64_t row0 = e0.start, row1 = e1.start, row2 = e2.start;
    double rowNearness = nearnessStart;
    for (std::int64_t y = minY; y <= maxY; ++y) {
        std::int64_t w0 = row0, w1 = row1, w2 = row2;
        double nearness = rowNearness;
        const std::size_t rowStart = static_cast<std::size_t>(y - m_top) * static_cast<std::size_t>(m_width);
        for (std::int64_t x = minX; x <= maxX; ++x) {
            if ((w0 | w1 | w2) >= 0) {
                const std::size_t index = rowStart + static_cast<std::size_t>(x);
                const auto sample = static_cast<float>(nearness);
                if (sample > m_nearness[index]) {
                    m_nearness[index] = sample;
                    m_colour[index] = colour;
                }
            }
            w0 += e0.stepX;
            w1 += e1.stepX;
            w2 += e2.stepX;
            nearness += gx;
        }
        row0 += e0.stepY;
        row1 += e1.stepY;
        row2 += e2.stepY;
        rowNearness += gy;
    }
}

void SampleBand::Plot(int x, int y, float nearness, std::uint32_t colour)
{
    if (x < 0 || x >= m_width || y < m_top || y >= Bottom())
        return;
    const std::size_t index = static_cast<std::size_t>(y - m_top) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x);
    const float biased = nearness + kLineDepthBias * std::abs(nearness);
    if (biased >= m_nearness[index]) {
        m_nearness[index] = biased;
        m_colour[index] = colour;
    }
}

void SampleBand::DrawLine(ScreenPoint a, ScreenPoint b, int widthInSamples, std::uint32_t colour)
{
    const bool steep = std::abs(b.y - a.y) > std::abs(b.x - a.x);
    // Walk the major axis one sample at a time, with the minor one as a function of it.
    auto major = [&](const ScreenPoint& p) { return steep ? p.y : p.x; };
    auto minor = [&](const ScreenPoint& p) { return steep ? p.x : p.y; };
    if (major(a) > major(b))
        std::swap(a, b);
    const double majorLength = major(b) - major(a);
    const double limit = steep ? Bottom() - 1 : m_width - 1;
    const double floorLimit = steep ? m_top : 0;
    // Sample centres between the two ends, within the band (so the walk stays bounded).
    const double first = std::max(std::ceil(major(a) - 0.5), floorLimit);
    const double last = std::min(std::floor(major(b) - 0.5), limit);
    if (!(first <= last))
        return;
    const int half = widthInSamples / 2;
    for (auto i = static_cast<int>(first); i <= static_cast<int>(last); ++i) {
        const double t = majorLength > 0 ? (i + 0.5 - major(a)) / majorLength : 0;
        const double across = minor(a) + (minor(b) - minor(a)) * t;
        const auto nearness = static_cast<float>(a.nearness + (double{b.nearness} - a.nearness) * t);
        const int centre = static_cast<int>(std::floor(across));
        for (int k = centre - half; k < centre - half + widthInSamples; ++k) {
            if (steep)
                Plot(k, i, nearness, colour);
            else
                Plot(i, k, nearness, colour);
        }
    }
}

void SampleBand::DrawPoint(const ScreenPoint& p, int sizeInSamples, std::uint32_t colour)
{
    const int left = static_cast<int>(std::lround(p.x)) - sizeInSamples / 2;
    const int top = static_cast<int>(std::lround(p.y)) - sizeInSamples / 2;
    for (int y = top; y < top + sizeInSamples; ++y)
        for (int x = left; x < left + sizeInSamples; ++x)
            Plot(x, y, p.nearness, colour);
}

void SampleBand::Resolve(Image& image) const
{
    const int pixelWidth = m_width / 2;
    for (int row = 0; row < m_height / 2; ++row) {
        const std::uint32_t* upper = m_colour.data() + static_cast<std::size_t>(2 * row) * static_cast<std::size_t>(m_width);
        const std::uint32_t* lower = upper + m_width;
        std::uint8_t* out = image.rgb.data()
            + (static_cast<std::size_t>(m_top / 2 + row) * static_cast<std::size_t>(image.width)) * 3;
        for (int x = 0; x < pixelWidth; ++x) {
            const std::uint32_t s[4] = {upper[2 * x], upper[2 * x + 1], lower[2 * x], lower[2 * x + 1]};
            for (int shift = 16, channel = 0; channel < 3; shift -= 8, ++channel) {
                const std::uint32_t sum = ((s[0] >> shift) & 0xff) + ((s[1] >> shift) & 0xff) + ((s[2] >> shift) & 0xff)
                    + ((s[3] >> shift) & 0xff);
                out[3 * x + channel] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
        }
    }
}

} // namespace u3d::poster
