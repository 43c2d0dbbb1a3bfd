#pragma once

// Small scenes for the writer's tests: one of each thing the writer makes.

#include "SceneWriter.h"
#include "Shapes.h"

namespace u3d_writer_tests {

using namespace u3d::writer;
using u3d::LineSet;
using u3d::Mesh;
using u3d::Matrix4;
using u3d::PointSet;
using u3d::Rgb;
using u3d::Vec3;

/// A line set of a triangle's outline and a spoke; a point set of a 3 x 3 grid.
inline LineSet Outline()
{
    return LineSet{"Outline", {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {1, 1, 2}}, {{0, 1}, {2, 1}, {0, 2}, {3, 0}}};
}

inline PointSet Grid()
{
    PointSet grid{"Grid", {}, {}};
    for (int i = 0; i < 9; ++i) {
        grid.positions.push_back(Vec3{10.0f * static_cast<float>(i % 3), 10.0f * static_cast<float>(i / 3), 0});
        grid.points.push_back(static_cast<std::uint32_t>(8 - i));
    }
    return grid;
}

/// Everything at once: a progressive sphere in two blocks with normals, a base-mesh sphere,
/// a point set and a line set; a group with two parents; a view.
inline WriterScene EverythingScene()
{
    WriterScene scene;
    scene.meshes.push_back(MeshResource{Sphere(200, 5, "Ball"), {MeshEncoding::Progressive, 2, true, 0}});
    scene.meshes.push_back(MeshResource{Sphere(50, 2, "Bead"), {MeshEncoding::Base, 1, false, 0}});
    scene.pointSets.push_back(Grid());
    scene.lineSets.push_back(Outline());
    scene.groups.push_back(GroupNode{"Left", {ParentLink{"", Translation(-10, 0, 0)}}});
    scene.groups.push_back(GroupNode{"Pair", {ParentLink{"Left", Translation(0, 5, 0)}, ParentLink{"", Translation(10, 0, 0)}}});
    scene.models.push_back(ModelNode{"Ball", {ParentLink{"Pair", Matrix4{}}}, "Ball", Rgb{0.8f, 0.2f, 0.1f}});
    scene.models.push_back(ModelNode{"Bead", {ParentLink{}}, "Bead", std::nullopt});
    scene.models.push_back(ModelNode{"Grid", {ParentLink{}}, "Grid", Rgb{0, 0, 1}});
    scene.models.push_back(ModelNode{"Outline", {ParentLink{"Left", Matrix4{}}}, "Outline", Rgb{0, 1, 0}});
    scene.view = ViewNode{};
    return scene;
}

} // namespace u3d_writer_tests
