/*
 * Draws a scene into an RGB image in software, on a grid of 2 x 2 samples per pixel. RenderPoster
 * checks the size and picks a near distance from the scene's depth. It then builds one Projection
 * and draws the picture in horizontal bands from the top. For each band, BandRenderer walks every
 * instance and moves its resource's positions into camera space. Primitives are culled by outcodes
 * or clipped against the near and guard-band planes, then handed to SampleBand, which resolves
 * each band into image rows. CameraPositions and the per-mesh screen cache are reused between
 * instances and bands.
 */
#include "Poster.h"

#include "PosterRaster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

namespace u3d {
namespace {

using poster::kSubSteps;
using poster::SampleBand;
using poster::ScreenPoint;
using poster::ScreenVertex;

// The largest side in pixels; RenderPoster returns an empty image beyond it.
constexpr int kMaxSide = 32768;
constexpr float kAmbient = 0.25f;
constexpr int kLineWidthSamples = 3;  // 1.5 pixels
constexpr int kPointSizeSamples = 4;  // 2 pixels

struct Point {
    double x = 0, y = 0, z = 0;
};

double Dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Point Cross(const Point& a, const Point& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Point Minus(const Point& a, const Point& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

bool Finite(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

Point ToPoint(const Vec3& v)
{
    return {v.x, v.y, v.z};
}

/// A plane in camera space; a point p is kept where a x + b y + c z + d >= 0.
struct Plane {
    double a = 0, b = 0, c = 0, d = 0;
    double At(const Point& p) const { return a * p.x + b * p.y + c * p.z + d; }
};

/// The camera's projection from camera space (x right, y up, z the distance along the
/// viewing direction) to sample coordinates, and the planes that keep a primitive in front
/// of the camera and within a guard band around the picture, where fixed-point sample
/// coordinates cannot overflow.
class Projection {
public:
    Projection(const Camera& camera, int sampleWidth, int sampleHeight, double nearDistance)
        : m_orthographic(camera.orthographic), m_centreX(sampleWidth / 2.0), m_centreY(sampleHeight / 2.0)
    {
        // Samples per unit: per world unit for orthographic, per unit of x/z for perspective. For
        // example, a smaller side of 200 samples with a 90 degree field of view gives 200 / 2 /
        // tan(45°) = 100.
        const double smaller = std::min(sampleWidth, sampleHeight);
        m_scale = m_orthographic ? smaller / camera.orthographicSpan
                                 : smaller / 2 / std::tan(camera.fieldOfViewDegrees / 2 * std::numbers::pi / 180);
        // The guard band reaches the larger side plus 64 samples beyond each edge of the picture.
        const double guard = std::max(sampleWidth, sampleHeight) + 64.0;
        const double left = -guard, right = sampleWidth + guard, top = -guard, bottom = sampleHeight + guard;
        m_planes[0] = {0, 0, 1, -nearDistance};
        if (m_orthographic) {
            // Orthographic: plane 1 holds where centreX + m_scale x >= left, and likewise for the
            // other edges. The y planes are flipped because sample rows grow downwards.
            m_planes[1] = {m_scale, 0, 0, m_centreX - left};
            m_planes[2] = {-m_scale, 0, 0, right - m_centreX};
            m_planes[3] = {0, -m_scale, 0, m_centreY - top};
            m_planes[4] = {0, m_scale, 0, bottom - m_centreY};
        } else {
            // Perspective planes pass through the eye. m_scale x + (centreX - left) z >= 0 equals
            // centreX + m_scale x / z >= left once z > 0, which the near plane ensures.
            m_planes[1] = {m_scale, 0, m_centreX - left, 0};
            m_planes[2] = {-m_scale, 0, right - m_centreX, 0};
            m_planes[3] = {0, -m_scale, m_centreY - top, 0};
            m_planes[4] = {0, m_scale, bottom - m_centreY, 0};
        }
    }

    const std::array<Plane, 5>& Planes() const { return m_planes; }

    /// Which planes the point lies outside of, one bit each.
    unsigned Outcode(const Point& p) const
    {
        unsigned code = 0;
        for (std::size_t i = 0; i < m_planes.size(); ++i)
            if (!(m_planes[i].At(p) >= 0)) // NaN counts as outside
                code |= 1u << i;
        return code;
    }

    /// For a point inside every plane.
    ScreenPoint Project(const Point& p) const
    {
        // Both forms give a nearness that grows as the point comes closer: -z for orthographic,
        // 1/z for perspective.
        if (m_orthographic)
            return {m_centreX + m_scale * p.x, m_centreY - m_scale * p.y, static_cast<float>(-p.z)};
        return {m_centreX + m_scale * p.x / p.z, m_centreY - m_scale * p.y / p.z, static_cast<float>(1 / p.z)};
    }

    ScreenVertex ProjectFixed(const Point& p) const
    {
        const ScreenPoint s = Project(p);
        return {ToFixed(s.x), ToFixed(s.y), s.nearness};
    }

    /// The direction from a face towards the camera's light: a headlight, its rays along
    /// the viewing direction, so that a flat face takes one shade wherever it lies in the
    /// picture (as 3D readers light a model by default).
    static Point TowardsLight(const Point& /*onFace*/) { return Point{0, 0, -1}; }

private:
    /// Rounds to the nearest fixed-point step. Within the guard band, so the offset keeps the
    /// value positive and truncation rounds (cheaper than a library call per vertex).
    static std::int32_t ToFixed(double sample)
    {
        // For example, sample x kSubSteps = -2.6 gives -2.6 + 16777216 + 0.5 = 16777213.9. That
        // truncates to 16777213, and subtracting 2^24 gives -3, the nearest step.
        constexpr double kOffset = 1 << 24;
        return static_cast<std::int32_t>(static_cast<std::int64_t>(sample * kSubSteps + kOffset + 0.5) - std::int64_t{1 << 24});
    }

    bool m_orthographic;
    double m_centreX, m_centreY;
    double m_scale = 1;
    std::array<Plane, 5> m_planes;
};

/// World to camera space for one instance: rows are the camera's right, up and forward
/// axes applied to the instance's world transform.
struct CameraTransform {
    std::array<double, 12> m{}; // row-major 3 x 4

    CameraTransform(const Camera& camera, const Matrix4& world)
    {
        // The world matrix is read column-major. Each row dots one camera axis with the matrix's
        // columns, so the row applied to (p, 1) gives that axis's coordinate of the world point.
        const Point axes[3] = {ToPoint(camera.right), ToPoint(camera.up), ToPoint(camera.forward)};
        const Point eye = ToPoint(camera.position);
        const auto& w = world.m;
        for (std::size_t row = 0; row < 3; ++row) {
            const Point& axis = axes[row];
            for (std::size_t column = 0; column < 4; ++column)
                m[row * 4 + column] = axis.x * w[column * 4] + axis.y * w[column * 4 + 1] + axis.z * w[column * 4 + 2];
            // Subtracting axis · eye from the translation entry measures the coordinate from the
            // camera's position.
            m[row * 4 + 3] -= Dot(axis, eye);
        }
    }

    Point Apply(const Vec3& p) const
    {
        return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
    }
};

/// A resource's positions in camera space with their outcodes, reused between instances.
struct CameraPositions {
    std::vector<Point> points;
    std::vector<unsigned> outcodes;

    void Fill(std::span<const Vec3> positions, const CameraTransform& transform, const Projection& projection)
    {
        // resize keeps the capacity from earlier instances, so a smaller resource allocates
        // nothing.
        points.resize(positions.size());
        outcodes.resize(positions.size());
        for (std::size_t i = 0; i < positions.size(); ++i) {
            points[i] = transform.Apply(positions[i]);
            outcodes[i] = projection.Outcode(points[i]);
        }
    }
};

// Each of the five planes can add at most one vertex to a convex polygon, so a triangle ends with
// at most 3 + 5.
constexpr std::size_t kMaxClipped = 3 + 5;

/// Cuts a convex polygon by one plane; returns the new vertex count.
std::size_t ClipPolygon(const Plane& plane, const Point* in, std::size_t count, Point* out)
{
    // Walks each edge p to q. An inside p (value >= 0, so on the plane counts) is kept, and an
    // edge that changes side adds its crossing. For example, dp = 2 and dq = -6 give t = 0.25.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Point& p = in[i];
        const Point& q = in[(i + 1) % count];
        const double dp = plane.At(p), dq = plane.At(q);
        if (dp >= 0)
            out[kept++] = p;
        if ((dp >= 0) != (dq >= 0)) {
            const double t = dp / (dp - dq);
            out[kept++] = {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t};
        }
    }
    return kept;
}

std::uint32_t Shade(const Rgb& diffuse, const Point& normal, const Point& towardsLight)
{
    // The absolute cosine lights either side of a face alike. Callers skip zero-area faces, so the
    // normal is never zero here.
    const double lengths = std::sqrt(Dot(normal, normal) * Dot(towardsLight, towardsLight));
    const double ratio = std::abs(Dot(normal, towardsLight)) / lengths;
    // Rounding may pass 1; a face too large for finite products (NaN) is lit as facing the camera.
    const double cosine = ratio <= 1 ? ratio : 1;
    // For example, a cosine of 0.5 gives a factor of 0.25 + 0.75 x 0.5 = 0.625.
    const auto factor = static_cast<float>(kAmbient + (1 - kAmbient) * cosine);
    return poster::PackColour({diffuse.r * factor, diffuse.g * factor, diffuse.b * factor});
}

class BandRenderer {
public:
    BandRenderer(const Scene& scene, const Camera& camera, const Projection& projection, const PosterOptions& options)
        : m_scene(scene), m_camera(camera), m_projection(projection), m_options(options)
    {
    }

    void Draw(SampleBand& band)
    {
        for (const Instance& instance : m_scene.instances) {
            const Rgb colour = instance.diffuse.value_or(m_options.defaultColor);
            // Built again for every instance in every band.
            const CameraTransform transform(m_camera, instance.world);
            switch (instance.kind) {
            case GeometryKind::Mesh:
                if (instance.resource < m_scene.meshes.size())
                    DrawMesh(band, m_scene.meshes[instance.resource], transform, colour);
                break;
            case GeometryKind::LineSet:
                if (instance.resource < m_scene.lineSets.size())
                    DrawLines(band, m_scene.lineSets[instance.resource], transform, poster::PackColour(colour));
                break;
            case GeometryKind::PointSet:
                if (instance.resource < m_scene.pointSets.size())
                    DrawPoints(band, m_scene.pointSets[instance.resource], transform, poster::PackColour(colour));
                break;
            }
        }
    }

private:
    void DrawMesh(SampleBand& band, const Mesh& mesh, const CameraTransform& transform, const Rgb& colour)
    {
        m_positions.Fill(mesh.positions, transform, m_projection);
        const std::size_t count = mesh.positions.size();
        m_screen.resize(count);
        // Reset per mesh, so that Screen projects each vertex at most once per mesh and band.
        m_projected.assign(count, 0);
        // Band edges in fixed-point steps, to compare with the projected y; the bottom is
        // exclusive.
        const std::int64_t bandTop = std::int64_t{band.Top()} * kSubSteps;
        const std::int64_t bandBottom = std::int64_t{band.Bottom()} * kSubSteps;
        for (const auto& triangle : mesh.triangles) {
            const std::uint32_t i0 = triangle[0], i1 = triangle[1], i2 = triangle[2];
            if (i0 >= count || i1 >= count || i2 >= count)
                continue;
            const unsigned c0 = m_positions.outcodes[i0], c1 = m_positions.outcodes[i1], c2 = m_positions.outcodes[i2];
            // A bit shared by all three outcodes means all the corners lie outside one plane.
            if (c0 & c1 & c2)
                continue; // wholly outside one plane (also: wholly behind the camera)
            // Inside every plane: the cached fixed-point projections are used, with no clipping.
            if ((c0 | c1 | c2) == 0) {
                const ScreenVertex& a = Screen(i0);
                const ScreenVertex& b = Screen(i1);
                const ScreenVertex& c = Screen(i2);
                if (std::max({a.y, b.y, c.y}) < bandTop || std::min({a.y, b.y, c.y}) >= bandBottom)
                    continue;
                const Point& p0 = m_positions.points[i0];
                const Point& p1 = m_positions.points[i1];
                const Point& p2 = m_positions.points[i2];
                const Point normal = Cross(Minus(p1, p0), Minus(p2, p0));
                if (Dot(normal, normal) == 0)
                    continue; // no area: rounding to samples must not make a sliver of it
                const Point centre{(p0.x + p1.x + p2.x) / 3, (p0.y + p1.y + p2.y) / 3, (p0.z + p1.z + p2.z) / 3};
                band.FillTriangle(a, b, c, Shade(colour, normal, m_projection.TowardsLight(centre)));
                continue;
            }
            // Straddling triangles are clipped in camera space. Non-finite corners are dropped
            // first, because they would spoil the crossing arithmetic.
            const Point corners[3] = {m_positions.points[i0], m_positions.points[i1], m_positions.points[i2]};
            if (!Finite(corners[0]) || !Finite(corners[1]) || !Finite(corners[2]))
                continue;
            DrawClipped(band, corners, colour);
        }
    }

    const ScreenVertex& Screen(std::uint32_t index)
    {
        if (!m_projected[index]) {
            m_screen[index] = m_projection.ProjectFixed(m_positions.points[index]);
            m_projected[index] = 1;
        }
        return m_screen[index];
    }

    void DrawClipped(SampleBand& band, const Point (&corners)[3], const Rgb& colour)
    {
        // The normal comes from the unclipped corners, so every piece of a face takes the same
        // shade.
        const Point normal = Cross(Minus(corners[1], corners[0]), Minus(corners[2], corners[0]));
        if (Dot(normal, normal) == 0)
            return;
        std::array<Point, kMaxClipped> polygon{corners[0], corners[1], corners[2]};
        std::array<Point, kMaxClipped> scratch;
        std::size_t count = 3;
        for (const Plane& plane : m_projection.Planes()) {
            count = ClipPolygon(plane, polygon.data(), count, scratch.data());
            // The swap leaves the result in polygon. Fewer than 3 vertices means nothing of the
            // face remains.
            std::swap(polygon, scratch);
            if (count < 3)
                return;
        }
        const Point centre{(corners[0].x + corners[1].x + corners[2].x) / 3, (corners[0].y + corners[1].y + corners[2].y) / 3,
                           (corners[0].z + corners[1].z + corners[2].z) / 3};
        const std::uint32_t shaded = Shade(colour, normal, m_projection.TowardsLight(centre));
        // The clipped polygon is convex, so it is filled as a fan of triangles from its first
        // vertex.
        const ScreenVertex first = m_projection.ProjectFixed(polygon[0]);
        ScreenVertex previous = m_projection.ProjectFixed(polygon[1]);
        for (std::size_t i = 2; i < count; ++i) {
            const ScreenVertex next = m_projection.ProjectFixed(polygon[i]);
            band.FillTriangle(first, previous, next, shaded);
            previous = next;
        }
    }

    void DrawLines(SampleBand& band, const LineSet& lines, const CameraTransform& transform, std::uint32_t colour)
    {
        m_positions.Fill(lines.positions, transform, m_projection);
        const std::size_t count = lines.positions.size();
        for (const auto& line : lines.lines) {
            if (line[0] >= count || line[1] >= count)
                continue;
            Point p = m_positions.points[line[0]], q = m_positions.points[line[1]];
            // Both ends outside one shared plane: the whole segment is hidden.
            if (m_positions.outcodes[line[0]] & m_positions.outcodes[line[1]])
                continue;
            if (!Finite(p) || !Finite(q))
                continue;
            bool visible = true;
            // The outside end is moved to the crossing for each plane in turn. For example, dp =
            // -1 and dq = 3 give t = 0.25, a quarter of the way from p.
            for (const Plane& plane : m_projection.Planes()) {
                const double dp = plane.At(p), dq = plane.At(q);
                if (dp < 0 && dq < 0) {
                    visible = false;
                    break;
                }
                if (dp < 0 || dq < 0) {
                    const double t = dp / (dp - dq);
                    const Point cut{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t};
                    (dp < 0 ? p : q) = cut;
                }
            }
            if (visible)
                band.DrawLine(m_projection.Project(p), m_projection.Project(q), kLineWidthSamples, colour);
        }
    }

    void DrawPoints(SampleBand& band, const PointSet& points, const CameraTransform& transform, std::uint32_t colour)
    {
        m_positions.Fill(points.positions, transform, m_projection);
        // A point has no extent, so it is drawn only when it lies inside every plane, with no
        // clipping.
        for (const std::uint32_t index : points.points)
            if (index < points.positions.size() && m_positions.outcodes[index] == 0)
                band.DrawPoint(m_projection.Project(m_positions.points[index]), kPointSizeSamples, colour);
    }

    const Scene& m_scene;
    const Camera& m_camera;
    const Projection& m_projection;
    const PosterOptions& m_options;
    CameraPositions m_positions;
    // Fixed-point projections per vertex of the current mesh, valid where m_projected is 1.
    std::vector<ScreenVertex> m_screen;
    std::vector<std::uint8_t> m_projected;
};

bool UsableCamera(const Camera& camera)
{
    // Each axis must have a finite, non-negligible length; orthonormality itself is not checked.
    const Point axes[3] = {ToPoint(camera.right), ToPoint(camera.up), ToPoint(camera.forward)};
    for (const Point& axis : axes)
        if (!std::isfinite(Dot(axis, axis)) || Dot(axis, axis) < 1e-12)
            return false;
    const Point eye = ToPoint(camera.position);
    if (!std::isfinite(Dot(eye, eye)))
        return false;
    if (camera.orthographic)
        return camera.orthographicSpan > 0 && std::isfinite(camera.orthographicSpan);
    // A NaN field of view fails both comparisons, so it is rejected too.
    return camera.fieldOfViewDegrees > 0 && camera.fieldOfViewDegrees < 180;
}

/// How far in front of the camera geometry starts: a small share of the farthest distance
/// the scene reaches, so that depth keeps its precision over the whole model.
double NearDistance(const Scene& scene, const Camera& camera)
{
    // The largest finite camera-space z over all instances. For example, 200 gives a near distance
    // of 0.002; a scene wholly behind the camera, or an empty one, gives 1e-5.
    double farthest = 0;
    for (const Instance& instance : scene.instances) {
        const CameraTransform transform(camera, instance.world);
        auto visit = [&](std::span<const Vec3> positions) {
            for (const Vec3& position : positions) {
                const double z = transform.Apply(position).z;
                if (std::isfinite(z))
                    farthest = std::max(farthest, z);
            }
        };
        if (instance.kind == GeometryKind::Mesh && instance.resource < scene.meshes.size())
            visit(scene.meshes[instance.resource].positions);
        else if (instance.kind == GeometryKind::LineSet && instance.resource < scene.lineSets.size())
            visit(scene.lineSets[instance.resource].positions);
        else if (instance.kind == GeometryKind::PointSet && instance.resource < scene.pointSets.size())
            visit(scene.pointSets[instance.resource].positions);
    }
    return farthest > 0 ? farthest * 1e-5 : 1e-5;
}

} // namespace

Image RenderPoster(const Scene& scene, const Camera& camera, const PosterOptions& options)
{
    Image image;
    if (options.width < 1 || options.height < 1 || options.width > kMaxSide || options.height > kMaxSide)
        return image;
    image.width = options.width;
    image.height = options.height;
    const std::uint32_t background = poster::PackColour(options.background);
    image.rgb.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);

    const int sampleWidth = 2 * image.width, sampleHeight = 2 * image.height;
    const bool usable = UsableCamera(camera);
    // With an unusable camera the distance only has to build a projection; nothing is drawn, and
    // each band still resolves to the background.
    const double nearDistance = usable ? NearDistance(scene, camera) : 1;
    const Projection projection(camera, sampleWidth, sampleHeight, nearDistance);
    BandRenderer renderer(scene, camera, projection, options);

    // Whole pixel rows per band, at least one.
    const std::size_t rowsByLimit = options.bandSampleLimit / static_cast<std::size_t>(sampleWidth);
    // For example, a limit of 2^22 samples and 1000 pixels (2000 samples) across give 2097 rows.
    // That rounds down to 2096, an even count, so bands hold whole pixel rows; the clamp keeps
    // between 2 and sampleHeight rows.
    const int bandHeight = static_cast<int>(std::clamp<std::size_t>(rowsByLimit / 2 * 2, 2, static_cast<std::size_t>(sampleHeight)));
    SampleBand band(sampleWidth, bandHeight, background);
    for (int top = 0; top < sampleHeight; top += bandHeight) {
        // The last band may be shorter than the rest.
        band.Start(top, std::min(bandHeight, sampleHeight - top));
        if (usable)
            renderer.Draw(band);
        band.Resolve(image);
    }
    return image;
}

} // namespace u3d
