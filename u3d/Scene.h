#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// What a U3D file shows, as the reader hands it on: the geometry resources in
/// their own coordinates, each drawn once per path from the scene's root to a
/// model node that uses it, and the file's own camera.
namespace u3d {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

struct Rgb {
    float r = 0, g = 0, b = 0;
};

/// An affine transform, column-major (element [column * 4 + row]); maps a
/// point's local coordinates to world coordinates. The last row is 0 0 0 1.
struct Matrix4 {
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

/// A triangle mesh at full resolution, in the resource's own coordinates.
struct Mesh {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<std::array<std::uint32_t, 3>> triangles; // indices into positions
};

struct PointSet {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<std::uint32_t> points; // indices into positions
};

struct LineSet {
    std::string name;
    std::vector<Vec3> positions;
    std::vector<std::array<std::uint32_t, 2>> lines; // indices into positions
};

enum class GeometryKind { Mesh, PointSet, LineSet };

/// One drawing of a resource: which one, where (its world transform) and in
/// which diffuse colour (none when the file gives it none).
struct Instance {
    GeometryKind kind = GeometryKind::Mesh;
    std::size_t resource = 0; // index into Scene::meshes, pointSets or lineSets
    Matrix4 world;
    std::optional<Rgb> diffuse;
    std::string node; // the model node's name
};

/// The file's own camera: it sits at the origin of `world`, looks along the
/// local -Z axis with local +Y up.
struct View {
    enum class Projection { Perspective, Orthographic };
    std::string node;
    Matrix4 world;
    Projection projection = Projection::Perspective;
    double fieldOfViewDegrees = 0; // perspective: the vertical field of view
    double orthographicHeight = 0; // orthographic: the height the view spans
    double nearClip = 0;
    double farClip = 0;
};

struct Scene {
    std::vector<Mesh> meshes;
    std::vector<PointSet> pointSets;
    std::vector<LineSet> lineSets;
    std::vector<Instance> instances;
    std::optional<View> view; // the first view node the file declares
};

} // namespace u3d
