/*
 * Reads point-set or line-set continuation blocks from a BitReader. Each resolution appends one
 * decoded position and the points, or the lines ending at it, that come with it. A position is
 * predicted from an earlier one chosen by a split index and then corrected by signed, scaled
 * magnitudes. Normals, colours and texture coordinates are read only to move through the stream
 * and are not kept. Continuations must arrive in resolution order. TakePoints or TakeLines then
 * moves the decoded vectors out.
 */
#include "PointLineSet.h"

#include <algorithm>
#include <cmath>

#include "BitReader.h"

namespace u3d {

PointLineBuilder::PointLineBuilder(PointLineDeclaration declaration, bool lines)
    : m_declaration(std::move(declaration))
    , m_lines(lines)
{
}

// A colour at an end: kept from the last one, or a new value (signs share the normals'
// context here, as the writer does).
void PointLineBuilder::ReadColor(BitReader& in)
{
    // A nonzero duplicate flag means the colour repeats the previous one, and no further fields
    // follow for it.
    if (in.U8(Context::ColorDuplicate) != 0)
        return;
    in.U8(Context::NormalSign);
    in.U32(Context::ColorR);
    in.U32(Context::ColorG);
    in.U32(Context::ColorB);
    in.U32(Context::ColorA);
}

void PointLineBuilder::ReadEnd(BitReader& in, std::uint32_t shading)
{
    // The normal index is read only to advance the stream; its value is not used.
    in.U32(Context::NormalIndex);
    const ShadingDescription& d = m_declaration.shadings[shading];
    if (d.Diffuse())
        ReadColor(in);
    if (d.Specular())
        ReadColor(in);
    // With no texture coordinates declared, no layer fields are present, even when the shading
    // lists texture layers.
    if (m_declaration.texCoordCount == 0)
        return;
    for (std::uint32_t layer = 0; layer < d.textureLayers; ++layer) {
        if (in.U8(Context::TexCoordDuplicate) != 0)
            continue;
        in.U8(Context::TexCoordSign);
        in.U32(Context::TexCoordU);
        in.U32(Context::TexCoordV);
        in.U32(Context::TexCoordS);
        in.U32(Context::TexCoordT);
    }
}

void PointLineBuilder::ReadContinuation(BitReader& in)
{
    const std::uint32_t start = in.U32();
    const std::uint32_t end = in.U32();
    // A continuation must start at the number of positions already decoded, so blocks must be fed
    // in order, with none skipped or repeated.
    in.Require(start == m_positions.size(), "start resolution is not the set's resolution");
    in.Require(start <= end && end <= m_declaration.positionCount, "end resolution out of range");
    const auto shadingCount = static_cast<std::uint32_t>(m_declaration.shadings.size());
    const float scale = m_declaration.positionScale;
    for (std::uint32_t r = start; r < end; ++r) {
        // The first resolution has no earlier position, so its range is forced to 1 and its
        // prediction is the origin.
        const std::uint32_t split = in.Static(std::max<std::uint32_t>(r, 1));
        in.Require(r == 0 || split < r, "split position out of range");
        const std::uint8_t signs = in.U8(Context::PositionSign);
        const Vec3 predicted = r > 0 ? m_positions[split] : Vec3{};
        const std::uint32_t magnitude[3] = {in.U32(Context::PositionX), in.U32(Context::PositionY),
                                            in.U32(Context::PositionZ)};
        const float base[3] = {predicted.x, predicted.y, predicted.z};
        float p[3];
        for (int i = 0; i < 3; ++i) {
            const float delta = static_cast<float>(magnitude[i]) * scale;
            // Bit i of signs negates axis i. For example, signs 0b101 with magnitudes (2, 3, 4)
            // and scale 0.5 give offsets (-1, 1.5, -2) from the predicted position.
            p[i] = base[i] + ((signs >> i) & 1 ? -delta : delta);
            in.Require(std::isfinite(p[i]), "position not finite");
        }
        m_positions.push_back({p[0], p[1], p[2]});

        const std::uint32_t normals = in.U32(Context::NormalCount);
        for (std::uint32_t i = 0; i < normals; ++i) {
            in.U8(Context::NormalSign);
            in.U32(Context::NormalX);
            in.U32(Context::NormalY);
            in.U32(Context::NormalZ);
        }

        const std::uint32_t count = in.U32(Context::Shading);
        // Every earlier count passed this same check, so m_shading never exceeds primitiveCount
        // and the subtraction stays non-negative.
        in.Require(count <= m_declaration.primitiveCount - m_shading.size(),
                   m_lines ? "more lines than declared" : "more points than declared");
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t shading = in.U32(Context::Shading);
            in.Require(shading < shadingCount, "shading id out of range");
            m_shading.push_back(shading);
            if (!m_lines) {
                ReadEnd(in, shading);
                m_points.push_back(r);
                continue;
            }
            // A line's other end must be an earlier resolution, so each line joins the new
            // position to one already decoded.
            const std::uint32_t other = in.Static(r);
            in.Require(other < r, "line end out of range");
            ReadEnd(in, shading);
            ReadEnd(in, shading);
            m_lineEnds.push_back({other, r});
        }
    }
}

bool PointLineBuilder::Complete() const
{
    return m_positions.size() == m_declaration.positionCount && m_shading.size() == m_declaration.primitiveCount;
}

std::uint32_t PointLineBuilder::MainShading() const
{
    // Counts uses per shading id. max_element returns the first maximum, so ties go to the lowest
    // id, and a set with no primitives gives 0.
    std::vector<std::size_t> uses(m_declaration.shadings.size());
    for (const std::uint32_t s : m_shading)
        ++uses[s];
    return static_cast<std::uint32_t>(std::max_element(uses.begin(), uses.end()) - uses.begin());
}

PointSet PointLineBuilder::TakePoints()
{
    // Moves the positions out, so only one of TakePoints and TakeLines should be called per
    // builder.
    return {m_declaration.name, std::move(m_positions), std::move(m_points)};
}

LineSet PointLineBuilder::TakeLines()
{
    return {m_declaration.name, std::move(m_positions), std::move(m_lineEnds)};
}

} // namespace u3d
