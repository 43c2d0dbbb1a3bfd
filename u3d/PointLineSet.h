#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Declarations.h"
#include "Scene.h"

namespace u3d {

class BitReader;

/// Builds a point set or a line set from its continuations: each resolution adds one
/// position and the points (or the lines ending at it) that come with it.
class PointLineBuilder {
public:
    PointLineBuilder(PointLineDeclaration declaration, bool lines);

    /// The continuation block's fields after the name and chain index.
    void ReadContinuation(BitReader& in);

    bool Complete() const;
    bool Lines() const { return m_lines; }
    const PointLineDeclaration& Declaration() const { return m_declaration; }
    std::uint32_t MainShading() const;
    std::size_t PrimitiveCount() const { return m_shading.size(); }
    PointSet TakePoints();
    LineSet TakeLines();

private:
    void ReadEnd(BitReader& in, std::uint32_t shading);
    void ReadColor(BitReader& in);

    PointLineDeclaration m_declaration;
    bool m_lines;
    std::vector<Vec3> m_positions;
    std::vector<std::uint32_t> m_points;
    std::vector<std::array<std::uint32_t, 2>> m_lineEnds;
    std::vector<std::uint32_t> m_shading; // per point or line
};

} // namespace u3d
