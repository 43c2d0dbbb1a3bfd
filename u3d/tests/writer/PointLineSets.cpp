// Point sets and line sets: the declaration and one continuation with every position.

#include <algorithm>
#include <stdexcept>
#include <string>

#include "ArithmeticEncoder.h"
#include "PositionCoder.h"
#include "ResourceEncoders.h"

namespace u3d::writer {

namespace {

constexpr std::uint32_t kQuality = 1000;

Block Declaration(std::uint32_t type, const std::string& name, std::uint32_t primitives, std::uint32_t positions,
                  float positionStep)
{
    ArithmeticEncoder out;
    out.String(name);
    out.U32(0); // chain index
    out.U32(0); // reserved
    out.U32(primitives);
    out.U32(positions);
    out.U32(positions); // normals: one (unchanged) normal per position
    out.U32(0);         // diffuse colours
    out.U32(0);         // specular colours
    out.U32(0);         // texture coordinates
    out.U32(1);         // one shading description: no colours, no texture layers
    out.U32(0);
    out.U32(0);
    out.U32(0);
    out.U32(kQuality);
    out.U32(kQuality);
    out.U32(kQuality);
    out.F32(positionStep);
    out.F32(1.0f / 1024); // normals
    out.F32(1.0f / 1024); // texture coordinates
    out.F32(1.0f / 255);  // diffuse
    out.F32(1.0f / 255);  // specular
    out.U32(0);
    out.U32(0);
    out.U32(0);
    out.U32(0); // no bones
    return Block{type, out.Finish()};
}

/// Per position: it splits from the position before it (the prediction of its place), and
/// carries one normal equal to its prediction, so that every primitive end has a normal
/// to name.
class SetContinuation {
public:
    SetContinuation(const std::string& name, const std::vector<Vec3>& positions, float step)
        : m_positions(positions), m_step(step), m_rebuilt(positions.size())
    {
        m_out.String(name);
        m_out.U32(0); // chain index
        m_out.U32(0); // start
        m_out.U32(static_cast<std::uint32_t>(positions.size()));
    }

    ArithmeticEncoder& Position(std::uint32_t r)
    {
        const std::uint32_t split = r == 0 ? 0 : r - 1;
        m_out.StaticU32(std::max(r, 1u), split);
        m_rebuilt[r] = WritePositionDelta(m_out, r == 0 ? Vec3{} : m_rebuilt[split], m_positions[r], m_step);
        m_out.CodedU32(Context::NormalCount, 1);
        m_out.CodedU8(Context::NormalSign, 0);
        m_out.CodedU32(Context::NormalX, 0);
        m_out.CodedU32(Context::NormalY, 0);
        m_out.CodedU32(Context::NormalZ, 0);
        return m_out;
    }

    Block Finish(std::uint32_t type) { return Block{type, m_out.Finish()}; }

private:
    const std::vector<Vec3>& m_positions;
    float m_step;
    std::vector<Vec3> m_rebuilt;
    ArithmeticEncoder m_out;
};

} // namespace

EncodedResource EncodePointSet(const PointSet& set, float positionStep)
{
    const auto n = static_cast<std::uint32_t>(set.positions.size());
    std::vector<std::uint32_t> pointsAt(n, 0);
    for (const std::uint32_t p : set.points) {
        if (p >= n)
            throw std::invalid_argument("point set " + set.name + ": a point index is out of range");
        ++pointsAt[p];
    }
    const float step = positionStep > 0 ? positionStep : DefaultPositionStep(set.positions);
    EncodedResource encoded;
    encoded.chain = ModifierChain(
        set.name, ChainType::ModelResource,
        {Declaration(block_type::kPointSetDeclaration, set.name, static_cast<std::uint32_t>(set.points.size()), n, step)});
    SetContinuation continuation(set.name, set.positions, step);
    for (std::uint32_t r = 0; r < n; ++r) {
        ArithmeticEncoder& out = continuation.Position(r);
        // A point sits at the position that brings it; the count and the shading ids share
        // one context.
        out.CodedU32(Context::Shading, pointsAt[r]);
        for (std::uint32_t i = 0; i < pointsAt[r]; ++i) {
            out.CodedU32(Context::Shading, 0);
            out.CodedU32(Context::NormalIndex, 0);
        }
    }
    encoded.continuations.push_back(continuation.Finish(block_type::kPointSetContinuation));
    return encoded;
}

EncodedResource EncodeLineSet(const LineSet& set, float positionStep)
{
    const auto n = static_cast<std::uint32_t>(set.positions.size());
    // A line comes with its later end; it is stored from the earlier end to the later one.
    std::vector<std::vector<std::uint32_t>> earlierEnds(n);
    for (const auto& line : set.lines) {
        if (line[0] >= n || line[1] >= n)
            throw std::invalid_argument("line set " + set.name + ": a line index is out of range");
        if (line[0] == line[1])
            throw std::invalid_argument("line set " + set.name + ": a line joins a position to itself");
        earlierEnds[std::max(line[0], line[1])].push_back(std::min(line[0], line[1]));
    }
    const float step = positionStep > 0 ? positionStep : DefaultPositionStep(set.positions);
    EncodedResource encoded;
    encoded.chain = ModifierChain(
        set.name, ChainType::ModelResource,
        {Declaration(block_type::kLineSetDeclaration, set.name, static_cast<std::uint32_t>(set.lines.size()), n, step)});
    SetContinuation continuation(set.name, set.positions, step);
    for (std::uint32_t r = 0; r < n; ++r) {
        ArithmeticEncoder& out = continuation.Position(r);
        out.CodedU32(Context::Shading, static_cast<std::uint32_t>(earlierEnds[r].size()));
        for (const std::uint32_t end : earlierEnds[r]) {
            out.CodedU32(Context::Shading, 0);
            out.StaticU32(r, end);
            out.CodedU32(Context::NormalIndex, 0);
            out.CodedU32(Context::NormalIndex, 0);
        }
    }
    encoded.continuations.push_back(continuation.Finish(block_type::kLineSetContinuation));
    return encoded;
}

} // namespace u3d::writer
