// CLOD meshes: the declaration, the base mesh continuation and the progressive one.

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "ArithmeticEncoder.h"
#include "PositionCoder.h"
#include "ResourceEncoders.h"

namespace u3d::writer {

namespace {

using Triangle = std::array<std::uint32_t, 3>;

constexpr std::uint32_t kQuality = 1000;
constexpr float kNormalStep = 1.0f / 1024;
constexpr float kTexCoordStep = 1.0f / 1024;
constexpr float kColourStep = 1.0f / 255;

void Validate(const Mesh& mesh)
{
    const auto n = mesh.positions.size();
    for (const Triangle& t : mesh.triangles) {
        if (t[0] >= n || t[1] >= n || t[2] >= n)
            throw std::invalid_argument("mesh " + mesh.name + ": a triangle index is out of range");
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
            throw std::invalid_argument("mesh " + mesh.name + ": a triangle repeats a corner");
    }
}

Block Declaration(const Mesh& mesh, const MeshOptions& options, std::uint32_t normalCount, float positionStep)
{
    const auto positions = static_cast<std::uint32_t>(mesh.positions.size());
    ArithmeticEncoder out;
    out.String(mesh.name);
    out.U32(0);                         // chain index
    out.U32(options.normals ? 0u : 1u); // bit 0: no normals
    out.U32(static_cast<std::uint32_t>(mesh.triangles.size()));
    out.U32(positions);
    out.U32(normalCount);
    out.U32(0); // diffuse colours
    out.U32(0); // specular colours
    out.U32(0); // texture coordinates
    out.U32(1); // one shading description: no colours, no texture layers, original id 0
    out.U32(0);
    out.U32(0);
    out.U32(0);
    out.U32(options.encoding == MeshEncoding::Base ? positions : 0u); // minimum resolution
    out.U32(positions);                                               // maximum resolution
    out.U32(kQuality);
    out.U32(kQuality);
    out.U32(kQuality);
    out.F32(positionStep);
    out.F32(kNormalStep);
    out.F32(kTexCoordStep);
    out.F32(kColourStep);
    out.F32(kColourStep);
    out.F32(0.9f);   // normal crease
    out.F32(0.5f);   // normal update
    out.F32(0.985f); // normal tolerance
    out.U32(0);      // no bones
    return Block{block_type::kClodDeclaration, out.Finish()};
}

Vec3 UnitOrUp(const Vec3& v)
{
    const double length = std::sqrt(double{v.x} * v.x + double{v.y} * v.y + double{v.z} * v.z);
    if (length == 0)
        return Vec3{0, 0, 1};
    return Vec3{static_cast<float>(v.x / length), static_cast<float>(v.y / length), static_cast<float>(v.z / length)};
}

Block BaseMesh(const Mesh& mesh, const MeshOptions& options)
{
    const auto positions = static_cast<std::uint32_t>(mesh.positions.size());
    const std::uint32_t normals = options.normals ? positions : 0u;
    ArithmeticEncoder out;
    out.String(mesh.name);
    out.U32(0); // chain index
    out.U32(static_cast<std::uint32_t>(mesh.triangles.size()));
    out.U32(positions);
    out.U32(normals);
    out.U32(0);
    out.U32(0);
    out.U32(0);
    for (const Vec3& p : mesh.positions) {
        out.F32(p.x);
        out.F32(p.y);
        out.F32(p.z);
    }
    // One normal per position, pointing away from the origin: enough for a reader to
    // skip or take, and each corner names the normal of its own position.
    for (std::uint32_t i = 0; i < normals; ++i) {
        const Vec3 n = UnitOrUp(mesh.positions[i]);
        out.F32(n.x);
        out.F32(n.y);
        out.F32(n.z);
    }
    for (const Triangle& t : mesh.triangles) {
        out.CodedU32(Context::Shading, 0);
        for (const std::uint32_t corner : t) {
            out.StaticU32(positions, corner);
            if (options.normals)
                out.StaticU32(normals, corner);
        }
    }
    return Block{block_type::kClodBaseMesh, out.Finish()};
}

// ---- progressive ----------------------------------------------------------------------

/// What one resolution update brings, found by collapsing the full mesh from its last
/// position down: position r folds onto `split`; the faces holding both vanish (they are
/// the update's new faces), the other faces at r get `split` in its place (the update moves
/// them back).
struct NewFace {
    std::uint32_t face = 0; // index in the mesh's triangle list
    bool left = false;      // corners (split, r, third); else (r, split, third)
    std::uint32_t third = 0;
};

struct CollapsePlan {
    std::vector<std::uint32_t> split;          // per position
    std::vector<NewFace> newFaces;             // grouped by position, see newBegin
    std::vector<std::uint64_t> newBegin;       // per position + 1
    std::vector<std::uint32_t> movedFaces;     // grouped by position, see movedBegin
    std::vector<std::uint64_t> movedBegin;     // per position + 1
};

CollapsePlan PlanCollapses(const Mesh& mesh)
{
    const auto n = static_cast<std::uint32_t>(mesh.positions.size());
    std::vector<Triangle> faces = mesh.triangles;
    std::vector<bool> alive(faces.size(), true);
    std::vector<std::vector<std::uint32_t>> around(n);
    for (std::uint32_t f = 0; f < faces.size(); ++f)
        for (const std::uint32_t p : faces[f])
            around[p].push_back(f);

    // Filled from the last position down, then turned round.
    std::vector<std::uint32_t> split(n, 0);
    std::vector<std::vector<NewFace>> newOf(n);
    std::vector<std::vector<std::uint32_t>> movedOf(n);
    std::vector<std::uint32_t> live;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> shared; // neighbour, faces shared with r
    for (std::uint32_t r = n; r-- > 1;) {
        live.clear();
        for (const std::uint32_t f : around[r])
            if (alive[f])
                live.push_back(f);
        // Fold onto the neighbour sharing the most faces with r (they vanish rather than
        // move), the lowest-numbered one among equals. On a mesh numbered row by row that is
        // the row before, so faces are not dragged along and every update stays small.
        std::uint32_t s = r - 1;
        shared.clear();
        for (const std::uint32_t f : live)
            for (const std::uint32_t p : faces[f])
                if (p != r) {
                    auto it = std::find_if(shared.begin(), shared.end(), [p](const auto& e) { return e.first == p; });
                    if (it == shared.end())
                        shared.emplace_back(p, 1);
                    else
                        ++it->second;
                }
        std::uint32_t most = 0;
        for (const auto& [p, count] : shared)
            if (count > most || (count == most && p < s)) {
                most = count;
                s = p;
            }
        split[r] = s;
        for (const std::uint32_t f : live) {
            Triangle& t = faces[f];
            const int k = t[0] == r ? 0 : t[1] == r ? 1 : 2;
            const std::uint32_t next = t[static_cast<std::size_t>((k + 1) % 3)];
            const std::uint32_t prev = t[static_cast<std::size_t>((k + 2) % 3)];
            if (next == s) {
                newOf[r].push_back(NewFace{f, false, prev});
                alive[f] = false;
            } else if (prev == s) {
                newOf[r].push_back(NewFace{f, true, next});
                alive[f] = false;
            } else {
                t[static_cast<std::size_t>(k)] = s;
                around[s].push_back(f);
                movedOf[r].push_back(f);
            }
        }
        std::vector<std::uint32_t>().swap(around[r]);
    }

    CollapsePlan plan;
    plan.split = std::move(split);
    plan.newBegin.push_back(0);
    plan.movedBegin.push_back(0);
    for (std::uint32_t r = 0; r < n; ++r) {
        plan.newFaces.insert(plan.newFaces.end(), newOf[r].begin(), newOf[r].end());
        plan.movedFaces.insert(plan.movedFaces.end(), movedOf[r].begin(), movedOf[r].end());
        plan.newBegin.push_back(plan.newFaces.size());
        plan.movedBegin.push_back(plan.movedFaces.size());
        std::vector<NewFace>().swap(newOf[r]);
        std::vector<std::uint32_t>().swap(movedOf[r]);
    }
    return plan;
}

bool Contains(const std::vector<std::uint32_t>& set, std::uint32_t v)
{
    return std::find(set.begin(), set.end(), v) != set.end();
}

/// Replays the plan forwards as the reader rebuilds the mesh, writing each update with the
/// contexts the reader's state at that point calls for.
class ProgressiveWriter {
public:
    ProgressiveWriter(const Mesh& mesh, const MeshOptions& options, float step)
        : m_mesh(mesh), m_options(options), m_step(step), m_plan(PlanCollapses(mesh)),
          m_around(mesh.positions.size()), m_rebuilt(mesh.positions.size()),
          m_decoderIndex(mesh.triangles.size(), 0), m_movesAt(mesh.triangles.size(), 0),
          m_movedMark(mesh.positions.size(), 0), m_stayedMark(mesh.positions.size(), 0)
    {
    }

    /// Normals the updates written so far carry.
    std::uint32_t NormalCount() const { return static_cast<std::uint32_t>(m_normals); }

    Block Updates(std::uint32_t start, std::uint32_t end)
    {
        ArithmeticEncoder out;
        out.String(m_mesh.name);
        out.U32(0); // chain index
        out.U32(start);
        out.U32(end);
        for (std::uint32_t r = start; r < end; ++r)
            Update(out, r);
        return Block{block_type::kClodProgressiveMesh, out.Finish()};
    }

private:
    void Update(ArithmeticEncoder& out, std::uint32_t r)
    {
        const std::uint32_t split = m_plan.split[r];
        out.StaticU32(r, split);
        out.CodedU16(Context::DiffuseCount, 0);
        out.CodedU16(Context::SpecularCount, 0);
        out.CodedU16(Context::TexCoordCount, 0);

        const auto newBegin = m_plan.newFaces.begin() + static_cast<std::ptrdiff_t>(m_plan.newBegin[r]);
        const auto newEnd = m_plan.newFaces.begin() + static_cast<std::ptrdiff_t>(m_plan.newBegin[r + 1]);
        out.CodedU32(Context::FaceCount, static_cast<std::uint32_t>(newEnd - newBegin));
        // A third position the split's faces already use is named by its place among them
        // (descending); any other by its number, after which it is among them too.
        std::vector<std::uint32_t>& nearby = m_nearby;
        nearby.clear();
        for (const std::uint32_t f : m_around[split])
            for (const std::uint32_t p : m_faces[f])
                if (p != split)
                    nearby.push_back(p);
        std::sort(nearby.begin(), nearby.end(), std::greater<>());
        nearby.erase(std::unique(nearby.begin(), nearby.end()), nearby.end());
        std::vector<std::uint32_t>& left = m_left;
        std::vector<std::uint32_t>& right = m_right;
        left.clear();
        right.clear();
        for (auto it = newBegin; it != newEnd; ++it) {
            out.CodedU32(Context::FaceShading, 0);
            out.CodedU8(Context::FaceOrientation, it->left ? 1 : 2);
            const auto place = std::lower_bound(nearby.begin(), nearby.end(), it->third, std::greater<>());
            if (place != nearby.end() && *place == it->third) {
                out.CodedU8(Context::ThirdPositionType, 1);
                out.CodedU32(Context::LocalThirdPosition, static_cast<std::uint32_t>(place - nearby.begin()));
            } else {
                out.CodedU8(Context::ThirdPositionType, 2);
                out.StaticU32(r, it->third);
                nearby.insert(place, it->third);
            }
            (it->left ? left : right).push_back(it->third);
        }

        for (std::uint64_t i = m_plan.movedBegin[r]; i < m_plan.movedBegin[r + 1]; ++i)
            m_movesAt[m_decoderIndex[m_plan.movedFaces[i]]] = r + 1;

        // Stay or move for each face at the split position, in descending face order.
        std::vector<std::uint32_t>& atSplit = m_around[split];
        std::sort(atSplit.begin(), atSplit.end(), std::greater<>());
        const std::uint32_t stamp = r + 1;
        std::vector<std::uint32_t>& movedFaces = m_movedFaces;
        std::vector<std::uint32_t>& stayedFaces = m_stayedFaces;
        movedFaces.clear();
        stayedFaces.clear();
        for (const std::uint32_t f : atSplit) {
            const Triangle& c = m_faces[f];
            const int k = c[0] == split ? 0 : c[1] == split ? 1 : 2;
            const std::uint32_t next = c[static_cast<std::size_t>((k + 1) % 3)];
            const std::uint32_t prev = c[static_cast<std::size_t>((k + 2) % 3)];
            const auto anyMarked = [&](const std::vector<std::uint32_t>& marks) {
                return marks[c[0]] == stamp || marks[c[1]] == stamp || marks[c[2]] == stamp;
            };
            unsigned prediction = 0;
            if (Contains(right, next))
                prediction = 1;
            else if (Contains(right, prev))
                prediction = 2;
            else if (Contains(left, next))
                prediction = 2;
            else if (Contains(left, prev))
                prediction = 1;
            else if (anyMarked(m_movedMark))
                prediction = 3;
            else if (anyMarked(m_stayedMark))
                prediction = 4;
            const bool moves = m_movesAt[f] == stamp;
            out.CodedU8(StayMoveContext(prediction), moves ? 1 : 2);
            auto& marks = moves ? m_movedMark : m_stayedMark;
            marks[next] = stamp;
            marks[prev] = stamp;
            (moves ? movedFaces : stayedFaces).push_back(f);
        }
        const std::size_t expectedMoves = m_plan.movedBegin[r + 1] - m_plan.movedBegin[r];
        if (movedFaces.size() != expectedMoves)
            throw std::logic_error("progressive mesh: a face to move is not at its split position");

        atSplit.swap(stayedFaces);
        for (const std::uint32_t f : movedFaces) {
            for (auto& corner : m_faces[f])
                if (corner == split)
                    corner = r;
            m_around[r].push_back(f);
        }
        for (auto it = newBegin; it != newEnd; ++it) {
            const auto index = static_cast<std::uint32_t>(m_faces.size());
            m_decoderIndex[it->face] = index;
            m_faces.push_back(it->left ? Triangle{split, r, it->third} : Triangle{r, split, it->third});
            for (const std::uint32_t p : m_faces.back())
                m_around[p].push_back(index);
        }

        const Vec3 predicted = r == 0 ? Vec3{} : m_rebuilt[split];
        m_rebuilt[r] = WritePositionDelta(out, predicted, m_mesh.positions[r], m_step);

        if (m_options.normals) {
            // One new normal (the prediction itself) at each position the update touches,
            // named by every face around that position.
            std::vector<std::uint32_t>& touched = m_touched;
            touched.clear();
            for (const std::uint32_t f : m_around[r])
                touched.insert(touched.end(), m_faces[f].begin(), m_faces[f].end());
            std::sort(touched.begin(), touched.end(), std::greater<>());
            touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
            for (const std::uint32_t p : touched) {
                out.CodedU32(Context::NormalCount, 1);
                out.CodedU8(Context::NormalSign, 0);
                out.CodedU32(Context::NormalX, 0);
                out.CodedU32(Context::NormalY, 0);
                out.CodedU32(Context::NormalZ, 0);
                for (std::size_t i = 0; i < m_around[p].size(); ++i)
                    out.CodedU32(Context::NormalIndex, 0);
            }
            m_normals += touched.size();
        }
    }

    const Mesh& m_mesh;
    const MeshOptions& m_options;
    float m_step;
    CollapsePlan m_plan;
    std::vector<Triangle> m_faces;                   // as the reader holds them
    std::vector<std::vector<std::uint32_t>> m_around; // faces at each position
    std::vector<Vec3> m_rebuilt;                     // positions as the reader rebuilds them
    std::vector<std::uint32_t> m_decoderIndex;       // mesh triangle -> reader's face index
    std::vector<std::uint32_t> m_movesAt;            // reader's face -> update + 1 it moves in
    // Positions of the faces moved or kept so far in the current update (marked update + 1).
    std::vector<std::uint32_t> m_movedMark;
    std::vector<std::uint32_t> m_stayedMark;
    std::uint64_t m_normals = 0;
    // Scratch of one update, kept to spare allocations.
    std::vector<std::uint32_t> m_nearby, m_left, m_right, m_movedFaces, m_stayedFaces, m_touched;
};

} // namespace

float DefaultPositionStep(const std::vector<Vec3>& positions)
{
    float largest = 0;
    for (const Vec3& p : positions)
        largest = std::max({largest, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    return largest > 0 ? largest / 65536 : 1.0f / 65536;
}

EncodedResource EncodeMesh(const Mesh& mesh, const MeshOptions& options)
{
    Validate(mesh);
    const float step = options.positionStep > 0 ? options.positionStep : DefaultPositionStep(mesh.positions);
    EncodedResource encoded;
    if (options.encoding == MeshEncoding::Base) {
        const std::uint32_t normals = options.normals ? static_cast<std::uint32_t>(mesh.positions.size()) : 0u;
        encoded.chain = ModifierChain(mesh.name, ChainType::ModelResource, {Declaration(mesh, options, normals, step)});
        encoded.continuations.push_back(BaseMesh(mesh, options));
        return encoded;
    }
    ProgressiveWriter writer(mesh, options, step);
    const auto positions = static_cast<std::uint64_t>(mesh.positions.size());
    const std::uint64_t blocks = std::max(1u, options.progressiveBlocks);
    for (std::uint64_t b = 0; b < blocks; ++b) {
        const auto start = static_cast<std::uint32_t>(positions * b / blocks);
        const auto end = static_cast<std::uint32_t>(positions * (b + 1) / blocks);
        encoded.continuations.push_back(writer.Updates(start, end));
    }
    encoded.chain =
        ModifierChain(mesh.name, ChainType::ModelResource, {Declaration(mesh, options, writer.NormalCount(), step)});
    return encoded;
}

} // namespace u3d::writer
