#pragma once

#include "Poster.h"

#include <cstdint>
#include <vector>

/// The sample side of the poster: a horizontal band of samples (2 x 2 per pixel) with
/// colours and depths, primitives given in sample coordinates, and the band averaged into
/// the picture. Sample (i, j) has its centre at (i + 0.5, j + 0.5).
namespace u3d::poster {

/// Sample positions are held in fixed point with this many steps per sample, so that two
/// triangles sharing an edge decide the samples on it exactly and leave no gaps.
inline constexpr int kSubSteps = 16;

/// A projected vertex: fixed-point sample coordinates and its nearness (greater is nearer;
/// linear across the screen).
struct ScreenVertex {
    std::int32_t x = 0, y = 0;
    float nearness = 0;
};

/// A point of a line or a point set, in (float) sample coordinates.
struct ScreenPoint {
    double x = 0, y = 0;
    float nearness = 0;
};

class SampleBand {
public:
    /// Room for bands of `width` x `maxHeight` samples, each cleared to `background`.
    SampleBand(int width, int maxHeight, std::uint32_t background);

    /// Starts the band of samples [0, width) x [top, top + height); `height` is even and
    /// at most the band's room. The buffers are reused, so a picture costs one allocation.
    void Start(int top, int height);

    int Top() const { return m_top; }
    int Bottom() const { return m_top + m_height; }

    /// The caller keeps coordinates within a guard band of a few image sizes.
    void FillTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, std::uint32_t colour);
    /// A segment `widthInSamples` thick; it wins over faces at its own depth.
    void DrawLine(ScreenPoint a, ScreenPoint b, int widthInSamples, std::uint32_t colour);
    /// A square `sizeInSamples` wide centred on the point.
    void DrawPoint(const ScreenPoint& p, int sizeInSamples, std::uint32_t colour);

    /// Averages each 2 x 2 block into the picture's rows top / 2 ... bottom / 2.
    void Resolve(Image& image) const;

private:
    void Plot(int x, int y, float nearness, std::uint32_t colour);

    int m_width;
    int m_top = 0;
    int m_height = 0;
    std::uint32_t m_background;
    std::vector<std::uint32_t> m_colour; // 0x00RRGGBB
    std::vector<float> m_nearness;
};

/// Packs a colour with components in [0, 1] (others clamped; NaN as 0).
std::uint32_t PackColour(const Rgb& colour);

} // namespace u3d::poster
