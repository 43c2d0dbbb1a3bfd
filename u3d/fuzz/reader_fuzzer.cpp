// Fuzz entry for the U3D reader: the input is read as a U3D file from memory. Whatever the
// bytes, the reader returns; with a scene, every index it hands on is in range and the
// scene stays within the limits it was given; without one, the error names its check.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzRequire.h"
#include "Reader.h"

namespace {

using qv_fuzz::require;

bool Finite(const u3d::Vec3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

void CheckScene(const u3d::Scene& scene, const u3d::ReadLimits& limits)
{
    for (const auto& mesh : scene.meshes) {
        for (const auto& p : mesh.positions)
            require(Finite(p));
        for (const auto& t : mesh.triangles)
            for (const auto i : t)
                require(i < mesh.positions.size());
    }
    for (const auto& set : scene.pointSets)
        for (const auto i : set.points)
            require(i < set.positions.size());
    for (const auto& set : scene.lineSets)
        for (const auto& line : set.lines)
            require(line[0] < set.positions.size() && line[1] < set.positions.size());
    std::uint64_t triangles = 0;
    for (const auto& instance : scene.instances) {
        switch (instance.kind) {
        case u3d::GeometryKind::Mesh:
            require(instance.resource < scene.meshes.size());
            triangles += scene.meshes[instance.resource].triangles.size();
            break;
        case u3d::GeometryKind::PointSet:
            require(instance.resource < scene.pointSets.size());
            break;
        case u3d::GeometryKind::LineSet:
            require(instance.resource < scene.lineSets.size());
            break;
        }
        for (const double v : instance.world.m)
            require(std::isfinite(v));
        if (instance.diffuse)
            require(instance.diffuse->r >= 0 && instance.diffuse->r <= 1 && instance.diffuse->g >= 0 &&
                    instance.diffuse->g <= 1 && instance.diffuse->b >= 0 && instance.diffuse->b <= 1);
    }
    require(scene.instances.size() <= limits.maxInstances);
    require(triangles <= limits.maxTriangles);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Limits small enough that a hostile count is caught by them rather than by the
    // fuzzer's memory limit.
    u3d::ReadLimits limits;
    limits.maxTriangles = 1u << 20;
    limits.maxPositions = 1u << 20;
    limits.maxPointsAndLines = 1u << 20;
    limits.maxInstances = 1u << 12;
    const u3d::ReadResult result = u3d::ReadSceneFromMemory(data, size, limits);
    if (result.Ok())
        CheckScene(*result.scene, limits);
    else
        require(!result.error.check.empty() && !result.error.block.empty() && result.error.offset <= size);
    return 0;
}
