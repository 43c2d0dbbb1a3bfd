/*
 * Reads a U3D file in two stages: PartsReader walks the blocks into SceneParts, then AssembleScene
 * builds the Scene from them. Checks throw ReadFailure from anywhere in either stage, and ReadFrom
 * catches it, or an out-of-memory error, and turns it into a ReadError. The file header must be
 * the first block, because it sets the plain-only flag that every later BitReader is opened with.
 * Modifier chains are split into their modifiers here, and each modifier is read like a top-level
 * block. Continuations and shading modifiers find their targets by name or through the chain, so
 * they only take effect after what they refer to.
 */
#include "Reader.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "BitReader.h"
#include "BlockTypes.h"
#include "BlockWalk.h"
#include "ByteSource.h"
#include "Declarations.h"
#include "ReadFailure.h"
#include "SceneParts.h"

namespace u3d {

std::string BlockLabel(std::uint32_t type, const std::string& name)
{
    // The file header is named by role, not by type, since it has no name.
    if (type == block::FileHeader)
        return "file header";
    // "0x" plus eight hex digits plus the terminator is 11 characters, so 16 never truncates.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(type));
    // For example, type 0xFFFFFF3C with name Box01 gives 0xFFFFFF3C "Box01"; an empty name gives
    // the hex alone.
    return name.empty() ? std::string(hex) : std::string(hex) + " \"" + name + "\"";
}

std::string ReadError::Text() const
{
    // For example "file header at byte 0: file is empty".
    return block + " at byte " + std::to_string(offset) + ": " + check;
}

namespace {

/// What the modifier chain being read declares: its node or its resource, which the
/// chain's shading modifier applies to.
struct ChainOwner {
    // Set by ReadDeclaration when the chain declares a node or resource; a later declaration in
    // the same chain overwrites it.
    std::optional<std::size_t> node;
    std::optional<std::size_t> resource;
};

/// Reads the blocks of one file into SceneParts.
class PartsReader {
public:
    // Only references are held, so the source and limits must outlive the reader.
    PartsReader(ByteSource& source, const ReadLimits& limits)
        : m_source(source)
        , m_limits(limits)
    {
    }

    SceneParts Read()
    {
        // WalkBlocks calls Visit once per top-level block, in file order.
        WalkBlocks(m_source, [this](const BlockHeader& header) { Visit(header); });
        // No block was visited at all, so there was nothing to read.
        if (!m_headerSeen)
            throw ReadFailure{"file header", 0, "file is empty"};
        // The parts are moved out, so Read is meant to be called once.
        return std::move(m_parts);
    }

private:
    void Visit(const BlockHeader& header)
    {
        // Only the very first block is checked against the file header type; a second file header
        // later is simply not handled.
        if (!m_headerSeen) {
            if (header.type != block::FileHeader)
                throw ReadFailure{BlockLabel(header.type, {}), header.offset, "first block is not the file header"};
            m_headerSeen = true;
            ReadFileHeader(header);
            return;
        }
        if (header.type == block::ModifierChain) {
            ReadChain(header);
            return;
        }
        // Handled blocks outside a chain get an empty owner, so a shading modifier here applies to
        // nothing; unhandled types are ignored without reading their data.
        if (Handles(header.type)) {
            ChainOwner none;
            // Each block's data starts 12 bytes after its header: the type, data size and metadata
            // size words.
            BitReader in = Open(header, Data(header), header.offset + 12);
            ReadDeclaration(header.type, in, none);
        }
    }

    // Used for both top-level blocks and the modifiers inside a chain, so both accept the same set
    // of types.
    static bool Handles(std::uint32_t type)
    {
        switch (type) {
        case block::GroupNode:
        case block::ModelNode:
        case block::LightNode:
        case block::ViewNode:
        case block::ClodMesh:
        case block::PointSet:
        case block::LineSet:
        case block::ClodBaseMesh:
        case block::ClodProgressive:
        case block::PointSetContinuation:
        case block::LineSetContinuation:
        case block::ShadingModifier:
        case block::LitTextureShader:
        case block::Material:
            return true;
        default:
            return false; // skipped by size: lights, view resources, textures, motions, ...
        }
    }

    const std::uint8_t* Data(const BlockHeader& header)
    {
        // Checked before anything is read, so the source is never asked to hold more than
        // maxBlockBytes for one block.
        if (header.dataSize > m_limits.maxBlockBytes)
            throw ReadFailure{BlockLabel(header.type, {}), header.offset, "block larger than the reading limit"};
        return m_source.Read(header.offset + 12, header.dataSize);
    }

    BitReader Open(const BlockHeader& header, const std::uint8_t* data, std::uint64_t dataOffset) const
    {
        // The label has no name yet; ReadDeclaration and ReadChain replace it once the name has
        // been read.
        return BitReader(data, header.dataSize, dataOffset, BlockLabel(header.type, {}), m_plainOnly);
    }

    void ReadFileHeader(const BlockHeader& header)
    {
        // Two 16-bit versions, the profile and the other fixed fields need 24 bytes.
        if (header.dataSize < 24)
            throw ReadFailure{"file header", header.offset, "file header shorter than 24 bytes"};
        BitReader in = Open(header, Data(header), header.offset + 12);
        in.U16(); // major version
        in.U16(); // minor version
        const std::uint32_t profile = in.U32();
        // Profile bit 8 adds a scaling factor, which needs 32 bytes in all.
        in.Require((profile & 8) == 0 || header.dataSize >= 32, "file header shorter than its scaling factor");
        // The declaration size, file size, encoding and scale do not change what is read.
        m_plainOnly = (profile & 4) != 0;
    }

    void ReadChain(const BlockHeader& header)
    {
        const std::uint8_t* data = Data(header);
        const std::uint64_t dataOffset = header.offset + 12;
        BitReader in = Open(header, data, dataOffset);
        const std::string name = in.String();
        in.SetBlock(BlockLabel(header.type, name));
        in.U32(); // chain type: the first modifier says what the chain declares
        const std::uint32_t attributes = in.U32();
        // Bit 1 adds 4 floats and bit 2 adds 6, so attributes 3 skip 10 floats, 40 bytes.
        const int bounds = ((attributes & 1) ? 4 : 0) + ((attributes & 2) ? 6 : 0);
        for (int i = 0; i < bounds; ++i)
            in.F32();
        // The modifier count starts on a 4-byte boundary of the data.
        while (in.ByteOffset() % 4 != 0)
            in.U8();
        const std::uint32_t count = in.U32();
        // Each modifier needs at least its 12-byte header, so this bounds the loop by the block
        // size before any modifier is read.
        in.Require(count <= in.BytesLeft() / 12, "modifier count beyond the chain");

        ChainOwner owner;
        // Offset within this block's data, not within the file.
        std::size_t at = in.ByteOffset();
        const std::size_t size = header.dataSize;
        for (std::uint32_t i = 0; i < count; ++i) {
            // size - at cannot wrap, because at only grows by footprints already checked to fit.
            if (size - at < 12)
                throw ReadFailure{in.Block(), dataOffset + at, "modifier beyond the chain"};
            const std::uint8_t* bytes = data + at;
            BlockHeader sub{};
            // Each sub-header word is read little-endian from the block's bytes.
            sub.type = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
                       std::uint32_t{bytes[3]} << 24;
            sub.dataSize = std::uint32_t{bytes[4]} | std::uint32_t{bytes[5]} << 8 | std::uint32_t{bytes[6]} << 16 |
                           std::uint32_t{bytes[7]} << 24;
            sub.metadataSize = std::uint32_t{bytes[8]} | std::uint32_t{bytes[9]} << 8 |
                               std::uint32_t{bytes[10]} << 16 | std::uint32_t{bytes[11]} << 24;
            // The file offset of the modifier's header, used in its errors and for its data
            // offset.
            sub.offset = dataOffset + at;
            // The same footprint is added to at below, so at never passes size.
            if (block::Footprint(sub.dataSize, sub.metadataSize) > size - at)
                throw ReadFailure{BlockLabel(sub.type, {}), sub.offset, "modifier beyond the chain"};
            if (Handles(sub.type)) {
                BitReader subIn = Open(sub, bytes + 12, sub.offset + 12);
                // The owner is shared across the chain, so a shading modifier applies to the node
                // or resource declared before it in that chain.
                ReadDeclaration(sub.type, subIn, owner);
            }
            at += static_cast<std::size_t>(block::Footprint(sub.dataSize, sub.metadataSize));
        }
    }

    void ReadDeclaration(std::uint32_t type, BitReader& in, ChainOwner& owner)
    {
        // Every handled declaration starts with its name, which then labels the errors inside it.
        const std::string name = in.String();
        in.SetBlock(BlockLabel(type, name));
        switch (type) {
        case block::GroupNode:
        case block::ModelNode:
        case block::LightNode:
        case block::ViewNode:
            owner.node = ReadNode(type, name, in);
            break;
        case block::ClodMesh:
        case block::PointSet:
        case block::LineSet:
            owner.resource = ReadResource(type, name, in);
            break;
        case block::ClodBaseMesh:
        case block::ClodProgressive:
        case block::PointSetContinuation:
        case block::LineSetContinuation:
            ReadContinuation(type, name, in);
            break;
        case block::ShadingModifier:
            ReadShadingModifier(in, owner);
            break;
        case block::LitTextureShader:
            ReadShader(name, in);
            break;
        case block::Material:
            ReadMaterial(name, in);
            break;
        default:
            break;
        }
    }

    static Matrix4 ReadMatrix(BitReader& in)
    {
        Matrix4 matrix;
        for (double& value : matrix.m) {
            value = in.F32();
            // Reading stops at the first non-finite value with an error naming the transform.
            in.Require(std::isfinite(value), "transform not finite");
        }
        return matrix;
    }

    static float ReadFinite(BitReader& in)
    {
        const float value = in.F32();
        in.Require(std::isfinite(value), "view value not finite");
        return value;
    }

    /// The block being read: its label and the offset of its header.
    static Origin OriginOf(const BitReader& in) { return Origin{in.Block(), in.DataOffset() - 12}; }

    std::size_t ReadNode(std::uint32_t type, const std::string& name, BitReader& in)
    {
        NodeRecord node;
        node.type = type;
        node.name = name;
        node.origin = OriginOf(in);
        const std::uint32_t parents = in.U32();
        // A parent takes a name (at least 2 bytes) and a 64-byte transform.
        in.Require(parents <= in.BytesLeft() / 66, "parent count beyond the block");
        node.parents.reserve(parents);
        for (std::uint32_t i = 0; i < parents; ++i) {
            std::string parent = in.String();
            node.parents.push_back({std::move(parent), ReadMatrix(in)});
        }
        if (type == block::ModelNode) {
            node.resource = in.String();
            node.visibility = in.U32();
        } else if (type == block::ViewNode) {
            in.String(); // view resource
            const std::uint32_t attributes = in.U32();
            View view;
            view.node = name;
            view.nearClip = ReadFinite(in);
            view.farClip = ReadFinite(in);
            // Bits 1 and 2 of the attributes select the projection; values 2 and 3 leave node.view
            // unset.
            switch ((attributes >> 1) & 3) {
            case 0:
                view.projection = View::Projection::Perspective;
                view.fieldOfViewDegrees = ReadFinite(in);
                node.view = view;
                break;
            case 1:
                view.projection = View::Projection::Orthographic;
                view.orthographicHeight = ReadFinite(in);
                node.view = view;
                break;
            default:
                break; // one- and two-point perspective: no camera the scene can describe
            }
        }
        // The index is taken before push_back, so it is the new node's position.
        const std::size_t index = m_parts.nodes.size();
        // Records the first view node even when its projection left it without a view.
        if (type == block::ViewNode && !m_parts.firstView)
            m_parts.firstView = index;
        m_parts.nodes.push_back(std::move(node));
        // A later node with the same name takes over the name, while the earlier record stays in
        // nodes.
        m_parts.nodeByName[name] = index;
        return index;
    }

    std::size_t ReadResource(std::uint32_t type, const std::string& name, BitReader& in)
    {
        ResourceRecord resource;
        resource.origin = OriginOf(in);
        if (type == block::ClodMesh)
            resource.mesh = std::make_unique<ClodMeshBuilder>(ReadClodDeclaration(in, name, m_limits));
        else
            resource.set = std::make_unique<PointLineBuilder>(ReadPointLineDeclaration(in, name, m_limits),
                                                              type == block::LineSet);
        const std::size_t index = m_parts.resources.size();
        m_parts.resources.push_back(std::move(resource));
        // As with nodes, a repeated name maps to the newest resource.
        m_parts.resourceByName[name] = index;
        return index;
    }

    void ReadContinuation(std::uint32_t type, const std::string& name, BitReader& in)
    {
        // Continuations find their resource by name, so they must follow its declaration.
        const auto found = m_parts.resourceByName.find(name);
        if (found == m_parts.resourceByName.end())
            return; // continues nothing declared: skipped
        ResourceRecord& resource = m_parts.resources[found->second];
        in.U32(); // chain index
        // A continuation of the wrong kind, such as a point set continuation for a line set, is
        // read past without effect.
        if (resource.mesh && type == block::ClodBaseMesh)
            resource.mesh->ReadBaseMesh(in);
        else if (resource.mesh && type == block::ClodProgressive)
            resource.mesh->ReadProgressive(in);
        else if (resource.set && type == (resource.set->Lines() ? block::LineSetContinuation
                                                                : block::PointSetContinuation))
            resource.set->ReadContinuation(in);
    }

    /// Applies to the chain's node or resource; outside a chain it has nothing to apply to.
    void ReadShadingModifier(BitReader& in, const ChainOwner& owner)
    {
        in.U32(); // chain index
        in.U32(); // which renderables: ignored, a file may name a real shader with 0 here
        const std::uint32_t lists = in.U32();
        // Each list takes at least its 4-byte count, and below each shader name at least 2 bytes,
        // so both sizes are bounded by the block.
        in.Require(lists <= in.BytesLeft() / 4, "shader list count beyond the block");
        ShaderLists shading(lists);
        for (auto& list : shading) {
            const std::uint32_t count = in.U32();
            in.Require(count <= in.BytesLeft() / 2, "shader count beyond the block");
            list.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i)
                list.push_back(in.String());
        }
        // A node owner wins when the chain declared both a node and a resource.
        if (owner.node)
            m_parts.nodes[*owner.node].shading = std::move(shading);
        else if (owner.resource)
            m_parts.resources[*owner.resource].shading = std::move(shading);
    }

    void ReadShader(const std::string& name, BitReader& in)
    {
        // Seven fields are skipped; only the material name is kept.
        in.U32(); // attributes
        in.F32(); // alpha test reference
        in.U32(); // alpha test function
        in.U32(); // colour blend function
        in.U32(); // render pass flags
        in.U32(); // texture layers present
        in.U32(); // alpha texture channels
        // A later shader with the same name replaces the material it names.
        m_parts.shaderMaterial[name] = in.String();
    }

    void ReadMaterial(const std::string& name, BitReader& in)
    {
        const std::uint32_t attributes = in.U32();
        for (int i = 0; i < 3; ++i)
            in.F32(); // ambient
        float diffuse[3];
        for (float& c : diffuse) {
            const float v = in.F32();
            // Each component is clamped to [0, 1]: 1.5 reads as 1 and -0.2 as 0.
            c = !(v > 0) ? 0.0f : v > 1 ? 1.0f : v; // NaN reads as 0
        }
        std::optional<Rgb> colour;
        // Bit 2 of the attributes decides whether the diffuse colour is kept; otherwise the name
        // still maps to an empty colour.
        if (attributes & 2)
            colour = Rgb{diffuse[0], diffuse[1], diffuse[2]};
        m_parts.materialDiffuse[name] = colour;
    }

    ByteSource& m_source;
    const ReadLimits& m_limits;
    bool m_headerSeen = false;
    // Taken from the file header's profile bit 4 and passed to every later BitReader.
    bool m_plainOnly = false;
    SceneParts m_parts;
};

// A failure in either reading or assembly leaves the scene empty and fills the error; other
// exceptions are not caught here.
ReadResult ReadFrom(ByteSource& source, const ReadLimits& limits)
{
    ReadResult result;
    try {
        SceneParts parts = PartsReader(source, limits).Read();
        result.scene = AssembleScene(parts, limits);
    } catch (const ReadFailure& failure) {
        result.error = ReadError{failure.block, failure.offset, failure.check};
    } catch (const std::bad_alloc&) {
        result.error = ReadError{"file", 0, "out of memory"};
    }
    return result;
}

} // namespace

ReadResult ReadScene(const std::string& path, const ReadLimits& limits)
{
    // The outer catch also covers a ReadFailure from making the FileSource, which ReadFrom's own
    // handler does not reach.
    try {
        FileSource source(path);
        return ReadFrom(source, limits);
    } catch (const ReadFailure& failure) {
        ReadResult result;
        result.error = ReadError{failure.block, failure.offset, failure.check};
        return result;
    }
}

ReadResult ReadSceneFromMemory(const void* data, std::size_t size, const ReadLimits& limits)
{
    // There is no outer catch here: MemorySource only wraps the given bytes, which must stay valid
    // during the read.
    MemorySource source(data, size);
    return ReadFrom(source, limits);
}

} // namespace u3d
