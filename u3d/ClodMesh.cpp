/*
 * Builds a triangle mesh from a base mesh and then from progressive updates, reading everything
 * through a BitReader whose failed checks throw. ReadBaseMesh is refused once any position exists,
 * and each progressive block must start at the current resolution. Alongside the mesh the builder
 * keeps, for each position, the ascending list of faces touching it; for each face, its shading
 * id; and for each attribute slot (0 diffuse, 1 specular, 2 on texture layers), the attribute
 * index at every corner. Updates use these tables to pick contexts and to resolve local indices.
 * Colour, normal and texture values are read only to stay in step and are then dropped.
 */
#include "ClodMesh.h"

#include <algorithm>
#include <cmath>

#include "BitReader.h"

namespace u3d {

namespace {

// The contexts of one attribute kind, in the order Context lists them.
struct ChangeContexts {
    // Contexts for one attribute of a moved corner: whether its index changes, how the new index
    // is given (1 counted from the values held before the update, 2 from the split's set, 3
    // global), and the index itself.
    Context keepChange, type, added, local, global;
};

// Indexed by min(slot, 2), so every texture layer shares the texture-coordinate row.
constexpr ChangeContexts kChangeContexts[3] = {
    {Context::DiffuseKeepChange, Context::DiffuseChangeType, Context::DiffuseChangeNew,
     Context::DiffuseChangeLocal, Context::DiffuseChangeGlobal},
    {Context::SpecularKeepChange, Context::SpecularChangeType, Context::SpecularChangeNew,
     Context::SpecularChangeLocal, Context::SpecularChangeGlobal},
    {Context::TexCoordKeepChange, Context::TexCoordChangeType, Context::TexCoordChangeNew,
     Context::TexCoordChangeLocal, Context::TexCoordChangeGlobal},
};

struct CornerContexts {
    Context duplicate, type, local, global;
};

// Diffuse and specular colours share theirs.
constexpr CornerContexts kColorCorners{Context::ColorDuplicate, Context::ColorIndexType, Context::ColorIndexLocal,
                                       Context::ColorIndexGlobal};
constexpr CornerContexts kTexCoordCorners{Context::TexCoordDuplicate, Context::TexCoordIndexType,
                                          Context::TexCoordIndexLocal, Context::TexCoordIndexGlobal};

// Steps `by` places along Context, so the contexts from `first` on must be declared in a row;
// guesses 0 to 4 pick StayMove0 and the four after it.
Context Offset(Context first, int by)
{
    return static_cast<Context>(static_cast<int>(first) + by);
}

// Example: predicted 1.0, magnitude 3, scale 0.5 and negative give 1.0 - 1.5 = -0.5.
float Component(float predicted, std::uint32_t magnitude, bool negative, float scale)
{
    const float delta = static_cast<float>(magnitude) * scale;
    return predicted + (negative ? -delta : delta);
}

} // namespace

// The slot tables are sized for the most texture layers any shading has. Slots 0 and 1 hold
// corners only when some shading has diffuse or specular colour, while texture slots always hold
// them.
ClodMeshBuilder::ClodMeshBuilder(ClodDeclaration declaration)
    : m_declaration(std::move(declaration))
{
    std::uint32_t layers = 0;
    bool diffuse = false;
    bool specular = false;
    for (const auto& shading : m_declaration.shadings) {
        layers = std::max(layers, shading.textureLayers);
        diffuse = diffuse || shading.Diffuse();
        specular = specular || shading.Specular();
    }
    m_corners.resize(2 + layers);
    m_slotUsed.assign(2 + layers, true);
    m_slotUsed[0] = diffuse;
    m_slotUsed[1] = specular;
    m_splitSets.resize(2 + layers);
    m_splitSetReady.assign(2 + layers, false);
}

// Example: a shading with textureLayers 2 has slots 2 and 3 but not slot 4.
bool ClodMeshBuilder::HasAttribute(std::uint32_t shading, std::size_t slot) const
{
    const ShadingDescription& d = m_declaration.shadings[shading];
    if (slot == 0)
        return d.Diffuse();
    if (slot == 1)
        return d.Specular();
    return slot - 2 < d.textureLayers;
}

std::uint32_t ClodMeshBuilder::AttributeLimit(std::size_t slot) const
{
    return slot == 0 ? m_declaration.diffuseCount : slot == 1 ? m_declaration.specularCount
                                                               : m_declaration.texCoordCount;
}

std::uint32_t ClodMeshBuilder::AttributeCount(std::size_t slot) const
{
    return slot == 0 ? m_diffuseCount : slot == 1 ? m_specularCount : m_texCoordCount;
}

// Returns 2 when neither of the first two corners matches, so callers must pass a position of the
// triangle.
int ClodMeshBuilder::CornerAt(const std::array<std::uint32_t, 3>& triangle, std::uint32_t position)
{
    return triangle[0] == position ? 0 : triangle[1] == position ? 1 : 2;
}

void ClodMeshBuilder::AddFace(const std::array<std::uint32_t, 3>& triangle, std::uint32_t shading)
{
    // Each used slot gets a zeroed corner entry that callers overwrite. The face joins m_facesAt
    // once per distinct position, and since face ids only grow, those lists stay ascending.
    const auto face = static_cast<std::uint32_t>(m_mesh.triangles.size());
    m_mesh.triangles.push_back(triangle);
    m_faceShading.push_back(shading);
    for (std::size_t slot = 0; slot < m_corners.size(); ++slot)
        if (m_slotUsed[slot])
            m_corners[slot].push_back({});
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t p = triangle[static_cast<std::size_t>(k)];
        // Example: {4, 4, 7} adds the face at 4 (k 0) and at 7 (k 2), and skips the repeat at k 1.
        if ((k == 0 || p != triangle[0]) && (k < 2 || p != triangle[1]))
            m_facesAt[p].push_back(face);
    }
}

void ClodMeshBuilder::ReadBaseMesh(BitReader& in)
{
    in.Require(!m_baseRead && m_mesh.positions.empty(), "base mesh after other geometry of the mesh");
    const std::uint32_t faces = in.U32();
    const std::uint32_t positions = in.U32();
    const std::uint32_t normals = in.U32();
    const std::uint32_t diffuse = in.U32();
    const std::uint32_t specular = in.U32();
    const std::uint32_t texCoords = in.U32();
    in.Require(positions == m_declaration.minResolution, "base position count is not the minimum resolution");
    in.Require(faces <= m_declaration.faceCount, "more faces than declared");
    in.Require(diffuse <= m_declaration.diffuseCount && specular <= m_declaration.specularCount &&
                   texCoords <= m_declaration.texCoordCount,
               "more attribute values than declared");
    // Plain sizes are three 4-byte values per position or normal and four per colour or texture
    // coordinate; for example, 100 positions and 10 normals need 1320 bytes. The check bounds the
    // reserve below by what the block can hold.
    const std::uint64_t valueBytes = 12 * (std::uint64_t{positions} + normals) +
                                     16 * (std::uint64_t{diffuse} + specular + texCoords);
    in.Require(valueBytes <= in.BytesLeft(), "base mesh values beyond the block");

    m_mesh.positions.reserve(positions);
    for (std::uint32_t i = 0; i < positions; ++i) {
        Vec3 p;
        p.x = in.F32();
        p.y = in.F32();
        p.z = in.F32();
        in.Require(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z), "position not finite");
        m_mesh.positions.push_back(p);
    }
    // Normals, colours and texture coordinates: their values do not shape the geometry.
    for (std::uint64_t i = 0; i < 3 * std::uint64_t{normals} + 4 * (std::uint64_t{diffuse} + specular + texCoords);
         ++i)
        in.U32();
    // The list is sized before the faces, because AddFace indexes it by position.
    m_facesAt.resize(positions);

    const auto shadingCount = static_cast<std::uint32_t>(m_declaration.shadings.size());
    for (std::uint32_t f = 0; f < faces; ++f) {
        const std::uint32_t shading = in.U32(Context::Shading);
        in.Require(shading < shadingCount, "shading id out of range");
        const ShadingDescription& d = m_declaration.shadings[shading];
        std::array<std::uint32_t, 3> triangle{};
        std::array<Corners, 10> attributes{};
        for (std::size_t c = 0; c < 3; ++c) {
            // Static reads counts of 0x3FFF and above plainly and a count of 0 adaptively, so the
            // range check after each read still matters.
            triangle[c] = in.Static(positions);
            in.Require(triangle[c] < positions, "position index out of range");
            if (!m_declaration.ExcludesNormals())
                in.Require(in.Static(normals) < normals, "normal index out of range");
            for (std::size_t slot = 0; slot < 2 + d.textureLayers; ++slot) {
                if (!HasAttribute(shading, slot))
                    continue;
                const std::uint32_t count = slot == 0 ? diffuse : slot == 1 ? specular : texCoords;
                attributes[slot][c] = in.Static(count);
                in.Require(attributes[slot][c] < count, "attribute index out of range");
            }
        }
        // AddFace appends zeroed corner entries, which the indices just read then replace.
        AddFace(triangle, shading);
        for (std::size_t slot = 0; slot < m_corners.size(); ++slot)
            if (m_slotUsed[slot])
                m_corners[slot].back() = attributes[slot];
    }
    // The counts are set only after every face is read, and updates number new attribute values
    // from them.
    m_diffuseCount = diffuse;
    m_specularCount = specular;
    m_texCoordCount = texCoords;
    m_baseRead = true;
}

std::uint32_t ClodMeshBuilder::ReadProgressiveRange(BitReader& in)
{
    const std::uint32_t start = in.U32();
    const std::uint32_t end = in.U32();
    // Requiring start to equal the current resolution keeps blocks in order; an end equal to start
    // means no updates.
    in.Require(start == Resolution(), "start resolution is not the mesh's resolution");
    in.Require(start <= end && end <= m_declaration.maxResolution, "end resolution out of range");
    // The duplicate-corner copies made for new faces never reach back into an earlier block.
    m_previous = {};
    return end;
}

void ClodMeshBuilder::ReadProgressive(BitReader& in)
{
    // Each ReadUpdate appends exactly one position.
    const std::uint32_t end = ReadProgressiveRange(in);
    while (Resolution() < end)
        ReadUpdate(in);
}

// A position is listed in m_marked the first time it gets any bit, so ClearMarks resets only what
// this update touched.
void ClodMeshBuilder::Mark(std::uint32_t position, std::uint8_t mark)
{
    if (m_marks[position] == 0)
        m_marked.push_back(position);
    m_marks[position] = static_cast<std::uint8_t>(m_marks[position] | mark);
}

void ClodMeshBuilder::ClearMarks()
{
    for (const std::uint32_t p : m_marked)
        m_marks[p] = 0;
    m_marked.clear();
}

// Collects the distinct indices in `slot` at the corners of `position`, over faces whose shading
// has that slot, largest first. For example, corners holding 3, 5 and 3 give {5, 3}, so local
// index 1 means 3.
void ClodMeshBuilder::CollectAttributeSet(BitReader& in, std::uint32_t position, std::size_t slot,
                                          std::vector<std::uint32_t>& set) const
{
    set.clear();
    const auto& faces = m_facesAt[position];
    in.Charge(faces.size());
    for (const std::uint32_t f : faces)
        if (HasAttribute(m_faceShading[f], slot))
            set.push_back(m_corners[slot][f][static_cast<std::size_t>(CornerAt(m_mesh.triangles[f], position))]);
    std::sort(set.begin(), set.end(), std::greater<>());
    set.erase(std::unique(set.begin(), set.end()), set.end());
}

// The set is built at most once per slot and update, and always before the update's changes are
// applied, so it shows the split's indices as they stood.
const std::vector<std::uint32_t>& ClodMeshBuilder::SplitSet(BitReader& in, std::uint32_t split, std::size_t slot)
{
    if (!m_splitSetReady[slot]) {
        CollectAttributeSet(in, split, slot, m_splitSets[slot]);
        m_splitSetReady[slot] = true;
    }
    return m_splitSets[slot];
}

// For each new value, a sign byte and four components under first..first+3 are read and dropped.
// Only the count is kept, and it is bounded by the declared values still unused.
std::uint32_t ClodMeshBuilder::ReadNewAttributes(BitReader& in, Context count, Context sign, Context first,
                                                 std::uint32_t room)
{
    const std::uint32_t added = in.U16(count);
    in.Require(added <= room, "more attribute values than declared");
    for (std::uint32_t i = 0; i < added; ++i) {
        in.U8(sign);
        for (int c = 0; c < 4; ++c)
            in.U32(Offset(first, c));
    }
    return added;
}

void ClodMeshBuilder::ReadNormals(BitReader& in, std::uint32_t position)
{
    // There is at most one normal per face at the position. When there is any normal, every face
    // there reads an index below the count.
    const auto faces = m_facesAt[position].size();
    const std::uint32_t count = in.U32(Context::NormalCount);
    in.Require(count <= faces, "more normals than faces at a position");
    for (std::uint32_t i = 0; i < count; ++i) {
        in.U8(Context::NormalSign);
        in.U32(Context::NormalX);
        in.U32(Context::NormalY);
        in.U32(Context::NormalZ);
    }
    if (count == 0)
        return;
    for (std::size_t f = 0; f < faces; ++f)
        in.Require(in.U32(Context::NormalIndex) < count, "normal index out of range");
}

// The mesh tables stay untouched until every new face, move and corner index has been read and
// checked; until then only marks, neighbour lists and cached sets change.
void ClodMeshBuilder::ReadUpdate(BitReader& in)
{
    // r is also the index the new position takes in triangles and m_facesAt.
    const std::uint32_t r = Resolution();
    const std::uint32_t split = in.Static(r);
    in.Require(r == 0 || split < r, "split position out of range");
    m_marks.resize(std::size_t{r} + 1, 0);
    std::fill(m_splitSetReady.begin(), m_splitSetReady.end(), false);

    // The faces at the split and the positions around it (both descending).
    m_faces.clear();
    m_around.clear();
    // With r 0 the neighbour list stays empty and both third-position checks fail, so only an
    // update with no new faces can succeed.
    if (r > 0) {
        const auto& at = m_facesAt[split];
        in.Charge(at.size());
        // m_facesAt lists ascend, so this makes m_faces descending.
        m_faces.assign(at.rbegin(), at.rend());
        for (const std::uint32_t f : m_faces)
            for (const std::uint32_t p : m_mesh.triangles[f])
                if (p != split && (m_marks[p] & InSet) == 0) {
                    Mark(p, InSet);
                    m_around.push_back(p);
                }
        std::sort(m_around.begin(), m_around.end(), std::greater<>());
    }

    const std::uint32_t newDiffuse = ReadNewAttributes(in, Context::DiffuseCount, Context::DiffuseSign,
                                                       Context::ColorR, m_declaration.diffuseCount - m_diffuseCount);
    const std::uint32_t newSpecular = ReadNewAttributes(
        in, Context::SpecularCount, Context::SpecularSign, Context::ColorR, m_declaration.specularCount - m_specularCount);
    const std::uint32_t newTexCoords = ReadNewAttributes(
        in, Context::TexCoordCount, Context::TexCoordSign, Context::TexCoordU, m_declaration.texCoordCount - m_texCoordCount);

    // New faces: each joins the split, the new position and a third position.
    const std::uint32_t faceCount = in.U32(Context::FaceCount);
    in.Require(faceCount <= m_declaration.faceCount - m_mesh.triangles.size(), "more faces than declared");
    const auto shadingCount = static_cast<std::uint32_t>(m_declaration.shadings.size());
    m_newFaces.clear();
    for (std::uint32_t j = 0; j < faceCount; ++j) {
        NewFace face{};
        face.shading = in.U32(Context::Shading);
        in.Require(face.shading < shadingCount, "shading id out of range");
        const std::uint8_t orientation = in.U8(Context::FaceOrientation);
        in.Require(orientation == 1 || orientation == 2, "face orientation not 1 or 2");
        // Orientation 1 (left) makes the face {split, new, third}, and orientation 2 makes it
        // {new, split, third}.
        face.left = orientation == 1;
        const std::uint8_t thirdType = in.U8(Context::ThirdPositionType);
        in.Require(thirdType == 1 || thirdType == 2, "third position type not 1 or 2");
        if (thirdType == 1) {
            const std::uint32_t k = in.U32(Context::LocalThirdPosition);
            in.Require(k < m_around.size(), "local third position out of range");
            face.third = m_around[k];
        } else {
            face.third = in.Static(r);
            in.Require(face.third < r, "third position out of range");
            // A third position named globally that is not yet a neighbour joins the list in its
            // descending place, so later faces of this update can pick it locally.
            if ((m_marks[face.third] & InSet) == 0) {
                in.Charge(m_around.size());
                m_around.insert(std::lower_bound(m_around.begin(), m_around.end(), face.third, std::greater<>()),
                                face.third);
                Mark(face.third, InSet);
            }
        }
        Mark(face.third, face.left ? InLeft : InRight);
        m_newFaces.push_back(face);
    }

    // Which faces at the split move to the new position; the guess picks the context.
    m_moved.clear();
    for (const std::uint32_t f : m_faces) {
        const auto& t = m_mesh.triangles[f];
        const int k = CornerAt(t, split);
        const std::uint8_t next = m_marks[t[static_cast<std::size_t>((k + 1) % 3)]];
        const std::uint8_t previous = m_marks[t[static_cast<std::size_t>((k + 2) % 3)]];
        const std::uint8_t any = static_cast<std::uint8_t>(m_marks[t[0]] | m_marks[t[1]] | m_marks[t[2]]);
        // The first matching rule sets the guess. A neighbour on the right gives 1 when it is the
        // corner after the split and 2 when it is the corner before; a neighbour on the left gives
        // the reverse. Otherwise the guess is 3 when a corner already moved, 4 when one stayed,
        // and 0 if neither.
        int guess = 0;
        if (next & InRight)
            guess = 1;
        else if (previous & InRight)
            guess = 2;
        else if (next & InLeft)
            guess = 2;
        else if (previous & InLeft)
            guess = 1;
        else if (any & Moved)
            guess = 3;
        else if (any & Stayed)
            guess = 4;
        const bool moves = in.U8(Offset(Context::StayMove0, guess)) == 1;
        if (moves)
            m_moved.push_back(f);
        // Faces are visited from the highest id down, and each marks its corners, so the faces
        // after it in the loop see it in their guess.
        for (const std::uint32_t p : t)
            if (p != split)
                Mark(p, moves ? Moved : Stayed);
    }

    // Attribute indices at the moved corners.
    m_changes.clear();
    for (const std::uint32_t f : m_moved) {
        for (std::size_t slot = 0; slot < AttributeSlots(); ++slot) {
            if (!HasAttribute(m_faceShading[f], slot))
                continue;
            const ChangeContexts& c = kChangeContexts[std::min<std::size_t>(slot, 2)];
            if (in.U8(c.keepChange) != 1)
                continue;
            const std::uint8_t type = in.U8(c.type);
            std::uint64_t index = 0;
            if (type == 1) {
                // The index counts from the values held before this update, because the counts
                // grow only after the faces are applied; with 5 diffuse values and 2 read, the
                // index is 7.
                index = std::uint64_t{AttributeCount(slot)} + in.U32(c.added);
            } else if (type == 2) {
                const std::uint32_t i = in.U32(c.local);
                const auto& set = SplitSet(in, split, slot);
                in.Require(i < set.size(), "local attribute index out of range");
                index = set[i];
            } else {
                in.Require(type == 3, "attribute change type not 1 to 3");
                index = in.U32(c.global);
            }
            // The 64-bit sum cannot wrap before this check against the declared count.
            in.Require(index < AttributeLimit(slot), "attribute index above the declared count");
            m_changes.push_back({f, slot, static_cast<std::uint32_t>(index)});
        }
    }

    // Attribute indices of the new faces, in the order split, new, third corner.
    const std::size_t slots = AttributeSlots();
    m_newCorners.assign(m_newFaces.size() * slots, Corners{});
    for (std::size_t j = 0; j < m_newFaces.size(); ++j) {
        const NewFace& face = m_newFaces[j];
        for (std::size_t slot = 0; slot < slots; ++slot) {
            if (!HasAttribute(face.shading, slot))
                continue;
            const CornerContexts& c = slot < 2 ? kColorCorners : kTexCoordCorners;
            // There is one previous entry per kind: diffuse, specular, and one shared by all
            // texture layers.
            Corners& previous = m_previous[std::min<std::size_t>(slot, 2)];
            const std::uint8_t duplicates = in.U8(c.duplicate);
            Corners logical{};
            for (std::size_t corner = 0; corner < 3; ++corner) {
                // Bit n set copies corner n from the previous new face; 0b101 copies corners 0 and
                // 2 and reads corner 1.
                if (duplicates & (1u << corner)) {
                    logical[corner] = previous[corner];
                    continue;
                }
                const std::uint8_t type = in.U8(c.type);
                if (type == 2) {
                    const std::uint32_t i = in.U32(c.local);
                    const std::vector<std::uint32_t>* set = nullptr;
                    // The split and new corners both draw from the split's set, while the third
                    // corner's set is gathered afresh into m_set each time.
                    if (corner < 2) {
                        set = &SplitSet(in, split, slot);
                    } else {
                        CollectAttributeSet(in, face.third, slot, m_set);
                        set = &m_set;
                    }
                    in.Require(i < set->size(), "local attribute index out of range");
                    logical[corner] = (*set)[i];
                } else {
                    in.Require(type == 3, "attribute index type not 2 or 3");
                    logical[corner] = in.U32(c.global);
                    in.Require(logical[corner] < AttributeLimit(slot), "attribute index above the declared count");
                }
            }
            // The indices are kept in logical order for the next face, while a right face stores
            // the split and new indices swapped to match its triangle.
            previous = logical;
            m_newCorners[j * slots + slot] =
                face.left ? logical : Corners{logical[1], logical[0], logical[2]};
        }
    }

    // Apply: moved corners go to the new position, the new faces join.
    for (const Change& change : m_changes) {
        // This must run before the moved faces' split corner becomes r below, or CornerAt would no
        // longer find the split.
        const int k = CornerAt(m_mesh.triangles[change.face], split);
        m_corners[change.attribute][change.face][static_cast<std::size_t>(k)] = change.index;
    }
    m_facesAt.resize(std::size_t{r} + 1);
    if (!m_moved.empty()) {
        for (const std::uint32_t f : m_moved)
            m_mesh.triangles[f][static_cast<std::size_t>(CornerAt(m_mesh.triangles[f], split))] = r;
        auto& at = m_facesAt[split];
        // Read backwards, gone ascends like `at`, so one pass drops the moved faces. For example,
        // `at` {2, 5, 9, 11} with gone {9, 2} keeps {5, 11}, and m_facesAt[r] becomes {2, 9}.
        std::vector<std::uint32_t>& gone = m_moved; // descending
        std::size_t kept = 0;
        auto next = gone.rbegin();
        for (const std::uint32_t f : at) {
            if (next != gone.rend() && *next == f) {
                ++next;
                continue;
            }
            at[kept++] = f;
        }
        at.resize(kept);
        m_facesAt[r].assign(gone.rbegin(), gone.rend());
    }
    for (std::size_t j = 0; j < m_newFaces.size(); ++j) {
        const NewFace& face = m_newFaces[j];
        AddFace(face.left ? std::array<std::uint32_t, 3>{split, r, face.third}
                          : std::array<std::uint32_t, 3>{r, split, face.third},
                face.shading);
        for (std::size_t slot = 0; slot < slots; ++slot)
            if (m_slotUsed[slot])
                m_corners[slot].back() = m_newCorners[j * slots + slot];
    }
    m_diffuseCount += newDiffuse;
    m_specularCount += newSpecular;
    m_texCoordCount += newTexCoords;

    // The new position, from the split's.
    const std::uint8_t signs = in.U8(Context::PositionSign);
    const std::uint32_t x = in.U32(Context::PositionX);
    const std::uint32_t y = in.U32(Context::PositionY);
    const std::uint32_t z = in.U32(Context::PositionZ);
    // With r 0 there is no split, so the first position is offset from the origin.
    const Vec3 predicted = r > 0 ? m_mesh.positions[split] : Vec3{};
    const float scale = m_declaration.positionScale;
    const Vec3 p{Component(predicted.x, x, signs & 1, scale), Component(predicted.y, y, signs & 2, scale),
                 Component(predicted.z, z, signs & 4, scale)};
    in.Require(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z), "position not finite");
    m_mesh.positions.push_back(p);
    ClearMarks();

    // Normals at every position of the faces now at the new position; read to stay in step.
    if (!m_declaration.ExcludesNormals()) {
        m_marks.resize(std::size_t{r} + 1, 0);
        m_normalPositions.clear();
        // Every distinct position of the faces at r, r included, reads its normals once, highest
        // position first.
        in.Charge(m_facesAt[r].size());
        for (const std::uint32_t f : m_facesAt[r])
            for (const std::uint32_t q : m_mesh.triangles[f])
                if ((m_marks[q] & InSet) == 0) {
                    Mark(q, InSet);
                    m_normalPositions.push_back(q);
                }
        ClearMarks();
        std::sort(m_normalPositions.begin(), m_normalPositions.end(), std::greater<>());
        for (const std::uint32_t q : m_normalPositions)
            ReadNormals(in, q);
    }
}

bool ClodMeshBuilder::Complete() const
{
    return m_mesh.positions.size() == m_declaration.maxResolution &&
           m_mesh.triangles.size() == m_declaration.faceCount;
}

// Returns the shading id used by the most faces, taking the lowest id on ties; with no faces this
// is 0.
std::uint32_t ClodMeshBuilder::MainShading() const
{
    std::vector<std::size_t> uses(m_declaration.shadings.size());
    for (const std::uint32_t s : m_faceShading)
        ++uses[s];
    return static_cast<std::uint32_t>(std::max_element(uses.begin(), uses.end()) - uses.begin());
}

// The name is copied from the declaration, and the adjacency, corner and shading tables are
// released along with the hand-over.
Mesh ClodMeshBuilder::TakeMesh()
{
    Mesh mesh = std::move(m_mesh);
    mesh.name = m_declaration.name;
    m_facesAt = {};
    m_corners = {};
    m_faceShading = {};
    return mesh;
}

} // namespace u3d
