#include "Poster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

namespace u3d {
namespace {

struct Point {
    double x = 0, y = 0, z = 0;
};

Point Transform(const Matrix4& t, const Vec3& p)
{
    const auto& m = t.m;
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

bool Finite(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

double Length(const Point& p)
{
    return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}

Vec3 ToVec3(const Point& p)
{
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

Point Normalized(const Point& p)
{
    const double length = Length(p);
    return length > 0 && std::isfinite(length) ? Point{p.x / length, p.y / length, p.z / length} : Point{};
}

std::span<const Vec3> Positions(const Scene& scene, const Instance& instance)
{
    switch (instance.kind) {
    case GeometryKind::Mesh:
        if (instance.resource < scene.meshes.size())
            return scene.meshes[instance.resource].positions;
        break;
    case GeometryKind::PointSet:
        if (instance.resource < scene.pointSets.size())
            return scene.pointSets[instance.resource].positions;
        break;
    case GeometryKind::LineSet:
        if (instance.resource < scene.lineSets.size())
            return scene.lineSets[instance.resource].positions;
        break;
    }
    return {};
}

/// Calls `visit` with every finite world-space position of every instance.
template <typename Visit>
void ForEachWorldPosition(const Scene& scene, Visit visit)
{
    for (const Instance& instance : scene.instances)
        for (const Vec3& position : Positions(scene, instance)) {
            const Point world = Transform(instance.world, position);
            if (Finite(world))
                visit(world);
        }
}

struct Sphere {
    Point centre;
    double radius = 1;
};

/// The box's centre and the farthest position from it: not the smallest sphere, but
/// within a factor of sqrt(3) of it and found in two passes.
Sphere BoundingSphere(const Scene& scene)
{
    constexpr double kHuge = std::numeric_limits<double>::max();
    Point low{kHuge, kHuge, kHuge}, high{-kHuge, -kHuge, -kHuge};
    bool any = false;
    ForEachWorldPosition(scene, [&](const Point& p) {
        any = true;
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    });
    if (!any)
        return {};
    Sphere sphere;
    sphere.centre = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    if (!Finite(sphere.centre))
        return {};
    double farthest = 0;
    ForEachWorldPosition(scene, [&](const Point& p) {
        farthest = std::max(farthest, Length({p.x - sphere.centre.x, p.y - sphere.centre.y, p.z - sphere.centre.z}));
    });
    // A single point still gets a visible extent; an overflowing one falls back to the unit sphere.
    if (!std::isfinite(farthest))
        return {};
    sphere.radius = farthest > 0 ? farthest : 1;
    return sphere;
}

} // namespace

Camera FramingCamera(const Scene& scene, double aspect)
{
    (void)aspect; // the sphere fits the smaller side, so the other side always holds it too
    const Sphere sphere = BoundingSphere(scene);
    Camera camera;
    camera.fieldOfViewDegrees = 30;
    const double halfAngle = camera.fieldOfViewDegrees / 2 * std::numbers::pi / 180;
    // A little margin so that the silhouette does not touch the picture's edge.
    const double distance = 1.05 * sphere.radius / std::sin(halfAngle);
    const Point towardsViewer = Normalized({1, 1, 1});
    const Point forward{-towardsViewer.x, -towardsViewer.y, -towardsViewer.z};
    const Point right = Normalized({-forward.z, 0, forward.x}); // forward x world up
    const Point up{right.y * forward.z - right.z * forward.y, right.z * forward.x - right.x * forward.z,
                   right.x * forward.y - right.y * forward.x};
    camera.position = ToVec3({sphere.centre.x + towardsViewer.x * distance, sphere.centre.y + towardsViewer.y * distance,
                              sphere.centre.z + towardsViewer.z * distance});
    camera.forward = ToVec3(forward);
    camera.right = ToVec3(right);
    camera.up = ToVec3(up);
    return camera;
}

Camera FileCamera(const View& view)
{
    const auto& m = view.world.m;
    Camera camera;
    camera.position = ToVec3({m[12], m[13], m[14]});
    // The transform may scale; the camera's axes are its directions only.
    const Point back = Normalized({m[8], m[9], m[10]});
    camera.forward = ToVec3({-back.x, -back.y, -back.z});
    // The up axis made orthogonal to the viewing direction, in case the transform shears.
    const Point localUp{m[4], m[5], m[6]};
    const double along = localUp.x * back.x + localUp.y * back.y + localUp.z * back.z;
    const Point up = Normalized({localUp.x - along * back.x, localUp.y - along * back.y, localUp.z - along * back.z});
    camera.up = ToVec3(up);
    camera.right = ToVec3({up.y * back.z - up.z * back.y, up.z * back.x - up.x * back.z, up.x * back.y - up.y * back.x});
    camera.orthographic = view.projection == View::Projection::Orthographic;
    camera.fieldOfViewDegrees = view.fieldOfViewDegrees;
    camera.orthographicSpan = view.orthographicHeight;
    return camera;
}

Camera FileCamera(const View& view, double aspect)
{
    Camera camera = FileCamera(view);
    if (aspect < 1 && aspect > 0) { // the width is the smaller side
        camera.orthographicSpan *= aspect;
        const double halfAngle = camera.fieldOfViewDegrees / 2 * std::numbers::pi / 180;
        camera.fieldOfViewDegrees = 2 * std::atan(std::tan(halfAngle) * aspect) * 180 / std::numbers::pi;
    }
    return camera;
}

} // namespace u3d
