#pragma once

// Small U3D files written without compression (the file header's profile bit 4), so that a
// test can lay out every field by hand: point and line sets, base meshes, node graphs and
// shading, which the sample files do not all have.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace u3d_test {

/// Little-endian fields appended to a byte string.
class Fields {
public:
    Fields& U8(std::uint8_t v);
    Fields& U16(std::uint16_t v);
    Fields& U32(std::uint32_t v);
    Fields& F32(float v);
    Fields& Str(const std::string& s);
    Fields& Raw(const std::string& bytes);
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

using Matrix = std::array<float, 16>; // column by column

Matrix Translation(float x, float y, float z);

struct Parent {
    std::string name;
    Matrix local;
};

/// A block: header, data, padding.
std::string Block(std::uint32_t type, const Fields& data);
/// A modifier chain of the given type holding the given blocks.
std::string Chain(const std::string& name, std::uint32_t type, const std::vector<std::string>& blocks);
/// A whole file: the header block (uncompressed profile), then the blocks.
std::string File(const std::vector<std::string>& blocks);

std::string GroupNode(const std::string& name, const std::vector<Parent>& parents);
std::string ModelNode(const std::string& name, const std::vector<Parent>& parents, const std::string& resource,
                      std::uint32_t visibility = 1);
/// A view node with three-point perspective (projection 0) or orthographic (projection 2).
std::string ViewNode(const std::string& name, const std::vector<Parent>& parents, std::uint32_t projection,
                     float value);
std::string ShadingModifier(const std::string& name, const std::vector<std::vector<std::string>>& lists);
std::string Shader(const std::string& name, const std::string& material);
std::string Material(const std::string& name, std::array<float, 3> diffuse, std::uint32_t attributes = 0x3F);

/// A CLOD mesh given whole as its base mesh (no normals, one shading).
std::string ClodDeclaration(const std::string& name, std::uint32_t faces, std::uint32_t positions);
std::string ClodBaseMesh(const std::string& name, const std::vector<std::array<float, 3>>& positions,
                         const std::vector<std::array<std::uint32_t, 3>>& faces);

/// Point and line sets with a position scale of 1: each position is given as whole-number
/// steps from the position named as its split.
struct Step {
    std::uint32_t split;
    std::array<std::int32_t, 3> delta;
};
std::string PointSetDeclaration(const std::string& name, std::uint32_t points, std::uint32_t positions);
std::string LineSetDeclaration(const std::string& name, std::uint32_t lines, std::uint32_t positions);
/// Each position adds one point at itself.
std::string PointSetContinuation(const std::string& name, std::uint32_t start, const std::vector<Step>& steps);
/// Each position r adds one line from `ends[r - start]` (an earlier position) to r; none for
/// entries at position 0.
std::string LineSetContinuation(const std::string& name, const std::vector<Step>& steps,
                                const std::vector<std::uint32_t>& ends);

} // namespace u3d_test
