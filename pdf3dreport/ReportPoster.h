#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Poster.h"

/// The picture of the model that readers without 3D show in the 3D area: the
/// U3D file read and drawn from the camera the 3D annotation opens with.
/// Everything here fails quietly: no picture means the panel stays.

/// The camera of a 3D view as the report writes it: /C2W (left, up and
/// viewing-direction axes, then the position, column by column) and the
/// perspective field of view in degrees, spanning the picture's smaller side
/// (/PS /Min) unless `span` says otherwise.
struct ReportViewCamera {
    enum class Span { Min, Max, Width, Height };
    std::array<double, 12> c2w{};
    double fieldOfViewDegrees = 0;
    Span span = Span::Min;
};

/// The renderer's camera for a picture of `aspect` (width / height): the
/// picture's right is the negative of C2W's first axis, its up the second, the
/// viewing direction the third. Nothing when the numbers make no camera
/// (non-finite, zero or parallel axes, a field of view outside (0, 180)).
std::optional<u3d::Camera> CameraFromView(const ReportViewCamera& view, double aspect);

/// What a poster may cost. Above these the panel stays: a model that is not
/// read costs the report nothing, and a large one is only copied into it.
struct PosterLimits {
    std::uint64_t maxFileBytes = std::uint64_t{96} << 20;
    std::uint64_t maxTriangles = std::uint64_t{1} << 21;      // over all instances
    std::uint64_t maxPointsAndLines = std::uint64_t{1} << 21; // over all instances
    std::uint64_t maxBlockBytes = std::uint64_t{1} << 26;      // one block's data, held while read
    std::uint64_t maxPixels = std::uint64_t{1} << 24;          // the picture, 3 bytes each
};

/// The picture's size in pixels for an area of `widthPt` x `heightPt`
/// points: 2 pixels per point, fewer only where the area would take more
/// than `maxPixels`; {0, 0} for an area too small to draw.
std::array<int, 2> PosterPixels(double widthPt, double heightPt, std::uint64_t maxPixels);

/// Reads the U3D file at `path` and draws it into a picture of the area's
/// size (PosterPixels) from `view`, else the file's own view, else a camera
/// that frames the whole model from the front, right and above. Nothing when
/// the file cannot be read or is beyond `limits`, when it holds nothing to
/// draw, or when the view makes no camera.
std::optional<u3d::Image> DrawReportPoster(const std::string& path, const std::optional<ReportViewCamera>& view,
                                           double widthPt, double heightPt, const PosterLimits& limits = {});
