#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ResourceEncoders.h"
#include "u3d/Scene.h"

/// A U3D writer for the tests and the benchmarks: it makes files of any size from meshes,
/// point sets, line sets, a node hierarchy and a view, for the reader to read back.
namespace u3d::writer {

/// A node's place under one parent: the parent's name ("" is the world) and the node's
/// transform relative to it.
struct ParentLink {
    std::string parent;
    Matrix4 local;
};

struct GroupNode {
    std::string name;
    std::vector<ParentLink> parents;
};

/// Draws the model resource `resource` (a mesh, point set or line set, by name), in
/// `diffuse` when given (through a shading modifier, a lit texture shader and a material).
struct ModelNode {
    std::string name;
    std::vector<ParentLink> parents;
    std::string resource;
    std::optional<Rgb> diffuse;
};

struct ViewNode {
    std::string name = "View";
    std::vector<ParentLink> parents{ParentLink{}};
    View::Projection projection = View::Projection::Perspective;
    double fieldOfViewDegrees = 30;
    double orthographicHeight = 0;
    double nearClip = 1;
    double farClip = 1000;
};

struct MeshResource {
    Mesh mesh; // its name is the resource name
    MeshOptions options;
};

struct WriterScene {
    std::vector<MeshResource> meshes;
    std::vector<PointSet> pointSets;
    std::vector<LineSet> lineSets;
    std::vector<GroupNode> groups;
    std::vector<ModelNode> models;
    std::optional<ViewNode> view;
};

/// The file's bytes. Throws std::invalid_argument for geometry it cannot write.
std::vector<std::uint8_t> EncodeU3D(const WriterScene& scene);

/// Writes the file; throws std::runtime_error when it cannot be written.
void WriteU3D(const std::string& path, const WriterScene& scene);

/// A translation, for building transforms in tests.
Matrix4 Translation(double x, double y, double z);

} // namespace u3d::writer
