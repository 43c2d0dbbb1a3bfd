#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Contexts.h"
#include "Declarations.h"
#include "Scene.h"

namespace u3d {

class BitReader;

/// Builds a CLOD mesh from its base mesh and progressive continuations, one resolution
/// update at a time, keeping what the updates refer to: which faces meet at each position
/// and the attribute indices at each face corner.
class ClodMeshBuilder {
public:
    explicit ClodMeshBuilder(ClodDeclaration declaration);

    /// The base mesh block's fields after the name and chain index.
    void ReadBaseMesh(BitReader& in);
    /// The progressive block's fields after the name and chain index: the resolution
    /// range, then every update in it.
    void ReadProgressive(BitReader& in);
    /// The resolution range of a progressive block; then ReadUpdate for each resolution.
    std::uint32_t ReadProgressiveRange(BitReader& in);
    /// One resolution update: adds position Resolution() with its faces.
    void ReadUpdate(BitReader& in);

    std::uint32_t Resolution() const { return static_cast<std::uint32_t>(m_mesh.positions.size()); }
    bool Complete() const;
    const ClodDeclaration& Declaration() const { return m_declaration; }
    const Mesh& Result() const { return m_mesh; }
    /// The shading id most faces use (the smallest of equals); 0 for no faces.
    std::uint32_t MainShading() const;
    /// Hands the mesh on and drops the decoding state.
    Mesh TakeMesh();

private:
    using Corners = std::array<std::uint32_t, 3>;
    struct NewFace {
        std::uint32_t shading;
        bool left;
        std::uint32_t third;
    };
    struct Change {
        std::uint32_t face;
        std::size_t attribute;
        std::uint32_t index;
    };

    // Attribute slots: 0 diffuse, 1 specular, 2 + l texture layer l.
    std::size_t AttributeSlots() const { return m_corners.size(); }
    bool HasAttribute(std::uint32_t shading, std::size_t slot) const;
    std::uint32_t AttributeLimit(std::size_t slot) const;
    std::uint32_t AttributeCount(std::size_t slot) const;
    static int CornerAt(const std::array<std::uint32_t, 3>& triangle, std::uint32_t position);
    /// The distinct indices of one attribute at the corners lying at `position`, descending,
    /// into `set`.
    void CollectAttributeSet(BitReader& in, std::uint32_t position, std::size_t slot,
                             std::vector<std::uint32_t>& set) const;
    const std::vector<std::uint32_t>& SplitSet(BitReader& in, std::uint32_t split, std::size_t slot);
    void Mark(std::uint32_t position, std::uint8_t mark);
    void ClearMarks();
    static std::uint32_t ReadNewAttributes(BitReader& in, Context count, Context sign, Context first,
                                           std::uint32_t room);
    void AddFace(const std::array<std::uint32_t, 3>& triangle, std::uint32_t shading);
    void ReadNormals(BitReader& in, std::uint32_t position);

    ClodDeclaration m_declaration;
    Mesh m_mesh;
    std::vector<std::uint32_t> m_faceShading;
    std::vector<std::vector<Corners>> m_corners; // per attribute slot, per face (empty if unused)
    std::vector<bool> m_slotUsed;
    std::vector<std::vector<std::uint32_t>> m_facesAt; // per position, ascending
    std::uint32_t m_diffuseCount = 0;
    std::uint32_t m_specularCount = 0;
    std::uint32_t m_texCoordCount = 0;
    bool m_baseRead = false;
    std::array<Corners, 3> m_previous{}; // last new-face indices: diffuse, specular, texture

    // Scratch of one update, kept to save allocations.
    enum Mark : std::uint8_t { InLeft = 1, InRight = 2, Moved = 4, Stayed = 8, InSet = 16 };
    std::vector<std::uint8_t> m_marks;
    std::vector<std::uint32_t> m_marked;
    std::vector<std::uint32_t> m_faces;   // B
    std::vector<std::uint32_t> m_around;  // C
    std::vector<NewFace> m_newFaces;
    std::vector<std::uint32_t> m_moved;   // M
    std::vector<Change> m_changes;
    std::vector<std::vector<std::uint32_t>> m_splitSets; // attribute sets at the split
    std::vector<bool> m_splitSetReady;
    std::vector<std::uint32_t> m_set;
    std::vector<Corners> m_newCorners; // per new face and slot
    std::vector<std::uint32_t> m_normalPositions;
};

} // namespace u3d
