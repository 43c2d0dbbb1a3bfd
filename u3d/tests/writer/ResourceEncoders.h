#pragma once

#include <vector>

#include "BlockWriter.h"
#include "u3d/Scene.h"

namespace u3d::writer {

/// How a mesh travels in the file.
enum class MeshEncoding {
    Base,        ///< one base mesh holding every position and face
    Progressive, ///< from no position at all, one position (and its faces) per update
};

struct MeshOptions {
    MeshEncoding encoding = MeshEncoding::Base;
    /// Progressive only: the updates are spread over this many continuation blocks.
    unsigned progressiveBlocks = 1;
    /// Send normals instead of declaring the mesh without them: one per position in a base
    /// mesh; in a progressive one, one new normal at each position an update touches.
    bool normals = false;
    /// Progressive only: the quantisation step of the positions; 0 picks 1/65536 of the
    /// largest coordinate.
    float positionStep = 0;
};

/// A resource's model resource chain (holding its declaration) and the continuation blocks
/// that carry its geometry.
struct EncodedResource {
    Block chain;
    std::vector<Block> continuations;
};

/// Throws std::invalid_argument for indices out of range or a face with a repeated corner.
EncodedResource EncodeMesh(const Mesh& mesh, const MeshOptions& options);
/// Positions are quantised with `positionStep` (0: 1/65536 of the largest coordinate).
EncodedResource EncodePointSet(const PointSet& points, float positionStep = 0);
EncodedResource EncodeLineSet(const LineSet& lines, float positionStep = 0);

/// The step a positionStep of 0 stands for.
float DefaultPositionStep(const std::vector<Vec3>& positions);

} // namespace u3d::writer
