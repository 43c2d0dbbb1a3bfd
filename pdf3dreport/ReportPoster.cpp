/*
 * Turns a report's stored 3D view into a renderer camera and draws a fallback picture of a U3D
 * model, returning nothing whenever the input, a size limit or memory fails. DrawReportPoster
 * sizes the picture with PosterPixels, builds the camera with CameraFromView when a view is given,
 * checks the file size, reads the scene under the limits, counts what its instances draw and
 * renders; an exception also yields nothing.
 */
#include "ReportPoster.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <numbers>
#include <system_error>

#include "Reader.h"

namespace {

struct Vector {
    double x = 0, y = 0, z = 0;
};

Vector operator-(Vector a, Vector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector operator*(double s, Vector a) { return {s * a.x, s * a.y, s * a.z}; }
double Dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// c2w holds four columns of three numbers: left, up, viewing direction, position; e.g. column 2 is
// elements 6 to 8.
Vector Column(const std::array<double, 12>& c2w, std::size_t column)
{
    return {c2w[column * 3], c2w[column * 3 + 1], c2w[column * 3 + 2]};
}

// The vector scaled to length 1; nothing for a zero or non-finite one.
std::optional<Vector> Unit(const Vector& v)
{
    const double length = std::sqrt(Dot(v, v));
    if (!std::isfinite(length) || length < 1e-12)
        return std::nullopt;
    return (1 / length) * v;
}

u3d::Vec3 ToVec3(Vector v)
{
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// The field of view across the smaller side, from one across `span`.
double SmallerSideFieldOfView(double degrees, ReportViewCamera::Span span, double aspect)
{
    // Sides in the ratio of the picture: the span's side and the smaller one.
    const double width = aspect, height = 1;
    double spanned = std::min(width, height);
    switch (span) {
    case ReportViewCamera::Span::Min: return degrees;
    case ReportViewCamera::Span::Max: spanned = std::max(width, height); break;
    case ReportViewCamera::Span::Width: spanned = width; break;
    case ReportViewCamera::Span::Height: spanned = height; break;
    }
    const double half = degrees * std::numbers::pi / 360;
    // Scales the tangent of the half angle by the smaller side over the spanned side; e.g. 60
    // degrees across the width of a 2:1 picture gives atan(tan 30° × 1/2) × 2 ≈ 32.2 degrees
    // across the height.
    return std::atan(std::tan(half) * std::min(width, height) / spanned) * 360 / std::numbers::pi;
}

// Triangles, points and lines the scene draws, over all its instances.
struct Drawn {
    std::uint64_t triangles = 0, pointsAndLines = 0;
};

Drawn Count(const u3d::Scene& scene)
{
    Drawn drawn;
    for (const auto& instance : scene.instances) {
        switch (instance.kind) {
        // Each instance adds its resource's count, so a mesh placed twice counts twice.
        case u3d::GeometryKind::Mesh: drawn.triangles += scene.meshes[instance.resource].triangles.size(); break;
        case u3d::GeometryKind::PointSet:
            drawn.pointsAndLines += scene.pointSets[instance.resource].points.size();
            break;
        case u3d::GeometryKind::LineSet: drawn.pointsAndLines += scene.lineSets[instance.resource].lines.size(); break;
        }
    }
    return drawn;
}

} // namespace

std::optional<u3d::Camera> CameraFromView(const ReportViewCamera& view, double aspect)
{
    for (const double value : view.c2w)
        if (!std::isfinite(value))
            return std::nullopt;
    if (!std::isfinite(aspect) || aspect <= 0)
        return std::nullopt;
    const double fieldOfView = SmallerSideFieldOfView(view.fieldOfViewDegrees, view.span, aspect);
    // The negated comparison also rejects NaN, which comes back for a NaN field of view.
    if (!(fieldOfView > 0 && fieldOfView < 180))
        return std::nullopt;

    // The written axes are rounded to a few decimals: made orthonormal again,
    // the viewing direction kept, then the up axis, then the right.
    const auto forward = Unit(Column(view.c2w, 2));
    if (!forward)
        return std::nullopt;
    const Vector upColumn = Column(view.c2w, 1);
    // Removing the forward component leaves up perpendicular to the viewing direction; an up axis
    // parallel to it leaves a zero vector and fails.
    const auto up = Unit(upColumn - Dot(upColumn, *forward) * *forward);
    if (!up)
        return std::nullopt;
    // Removing both known axes leaves the right axis perpendicular to each, whatever rounding the
    // written values carried.
    const Vector rightColumn = -1.0 * Column(view.c2w, 0);
    const auto right =
        Unit(rightColumn - Dot(rightColumn, *forward) * *forward - Dot(rightColumn, *up) * *up);
    if (!right)
        return std::nullopt;

    u3d::Camera camera;
    camera.position = ToVec3(Column(view.c2w, 3));
    camera.right = ToVec3(*right);
    camera.up = ToVec3(*up);
    camera.forward = ToVec3(*forward);
    camera.fieldOfViewDegrees = fieldOfView;
    return camera;
}

std::array<int, 2> PosterPixels(double widthPt, double heightPt, std::uint64_t maxPixels)
{
    // The negated test also rejects NaN sides; an infinite product means no finite picture.
    if (!(widthPt >= 0.5 && heightPt >= 0.5) || !std::isfinite(widthPt * heightPt))
        return {0, 0};
    // Two pixels per point; e.g. 300 × 200 points gives 600 × 400 = 240000 pixels, well within the
    // default limit.
    double scale = 2;
    const double pixels = widthPt * heightPt * scale * scale;
    if (pixels > static_cast<double>(maxPixels))
        scale *= std::sqrt(static_cast<double>(maxPixels) / pixels);
    // floor keeps the product at or below the limit; a side that comes to less than one pixel
    // gives {0, 0}.
    const int width = static_cast<int>(std::floor(widthPt * scale));
    const int height = static_cast<int>(std::floor(heightPt * scale));
    if (width < 1 || height < 1)
        return {0, 0};
    return {width, height};
}

std::optional<u3d::Image> DrawReportPoster(const std::string& path, const std::optional<ReportViewCamera>& view,
                                           double widthPt, double heightPt, const PosterLimits& limits)
{
    try {
        const auto [width, height] = PosterPixels(widthPt, heightPt, limits.maxPixels);
        if (width == 0)
            return std::nullopt;
        const double aspect = widthPt / heightPt;
        std::optional<u3d::Camera> camera;
        if (view) {
            camera = CameraFromView(*view, aspect);
            if (!camera)
                return std::nullopt;
        }

        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        // The size is checked before reading, so an oversized model is never parsed.
        if (error || size > limits.maxFileBytes)
            return std::nullopt;
        u3d::ReadLimits readLimits;
        readLimits.maxTriangles = limits.maxTriangles;
        readLimits.maxPointsAndLines = limits.maxPointsAndLines;
        readLimits.maxBlockBytes = limits.maxBlockBytes;
        const u3d::ReadResult read = u3d::ReadScene(path, readLimits);
        if (!read.Ok())
            return std::nullopt;
        const u3d::Scene& scene = *read.scene;
        const Drawn drawn = Count(scene);
        // Instances can reuse one resource, so the totals over instances are checked against the
        // limits again; a scene that draws nothing gives no picture.
        if (drawn.triangles + drawn.pointsAndLines == 0 || drawn.triangles > limits.maxTriangles ||
            drawn.pointsAndLines > limits.maxPointsAndLines)
            return std::nullopt;

        if (!camera)
            camera = scene.view ? u3d::FileCamera(*scene.view, aspect) : u3d::FramingCamera(scene, aspect);
        u3d::PosterOptions options;
        options.width = width;
        options.height = height;
        u3d::Image image = u3d::RenderPoster(scene, *camera, options);
        if (image.width != width || image.height != height)
            return std::nullopt;
        return image;
    } catch (const std::exception&) {
        // Out of memory above all: the report goes on with its panel.
        return std::nullopt;
    }
}
