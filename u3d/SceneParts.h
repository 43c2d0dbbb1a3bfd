#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClodMesh.h"
#include "PointLineSet.h"
#include "Reader.h"
#include "Scene.h"

namespace u3d {

/// Shader names per shading id; the first name of a list gives the colour.
using ShaderLists = std::vector<std::vector<std::string>>;

/// Where a declaration was, for errors found after the blocks are read.
struct Origin {
    std::string block;
    std::uint64_t offset = 0;
};

struct NodeRecord {
    struct Parent {
        std::string name; // empty: the world
        Matrix4 local;
    };
    std::uint32_t type = 0;
    std::string name;
    std::vector<Parent> parents;
    std::string resource; // model nodes
    std::uint32_t visibility = 1;
    std::optional<ShaderLists> shading;
    std::optional<View> view; // view nodes whose projection the reader knows
    Origin origin;
};

struct ResourceRecord {
    std::unique_ptr<ClodMeshBuilder> mesh;
    std::unique_ptr<PointLineBuilder> set;
    std::optional<ShaderLists> shading;
    Origin origin;
};

/// Everything the blocks declared, as read; names map to the latest declaration.
struct SceneParts {
    std::vector<NodeRecord> nodes;
    std::map<std::string, std::size_t> nodeByName;
    std::optional<std::size_t> firstView;
    std::vector<ResourceRecord> resources;
    std::map<std::string, std::size_t> resourceByName;
    std::map<std::string, std::string> shaderMaterial;
    std::map<std::string, std::optional<Rgb>> materialDiffuse;
};

/// Decodes nothing more: checks the node graph and the limits, and lays out the scene.
Scene AssembleScene(SceneParts& parts, const ReadLimits& limits);

} // namespace u3d
