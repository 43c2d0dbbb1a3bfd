/*
 * Builds small U3D files byte by byte for tests. Fields accumulates little-endian values and
 * length-prefixed strings; each writer fills one Fields with a block's data and passes it to
 * Block, which adds the 12-byte header and zero padding. Chain wraps finished blocks in a chain
 * block, and File puts the header block in front of a list of finished blocks. Callers therefore
 * build the inner blocks first, hand them to Chain, and then hand chains and continuation blocks
 * to File.
 */
#include "PlainFile.h"

#include <bit>
#include <cstdlib>

namespace u3d_test {

Fields& Fields::U8(std::uint8_t v)
{
    m_bytes += static_cast<char>(v);
    return *this;
}

Fields& Fields::U16(std::uint16_t v)
{
    // Low byte first; U32 likewise puts its low half first, so U32(0x11223344) appends 44 33 22
    // 11.
    return U8(static_cast<std::uint8_t>(v & 0xFF)).U8(static_cast<std::uint8_t>(v >> 8));
}

Fields& Fields::U32(std::uint32_t v)
{
    return U16(static_cast<std::uint16_t>(v & 0xFFFF)).U16(static_cast<std::uint16_t>(v >> 16));
}

Fields& Fields::F32(float v)
{
    // Writes the float's bit pattern, so 1.0f appends 00 00 80 3F.
    return U32(std::bit_cast<std::uint32_t>(v));
}

Fields& Fields::Str(const std::string& s)
{
    // A 16-bit length, then the bytes with no terminator.
    U16(static_cast<std::uint16_t>(s.size()));
    m_bytes += s;
    return *this;
}

Fields& Fields::Raw(const std::string& bytes)
{
    m_bytes += bytes;
    return *this;
}

Matrix Translation(float x, float y, float z)
{
    // Column by column, so x, y and z land in elements 12 to 14.
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

std::string Block(std::uint32_t type, const Fields& data)
{
    Fields block;
    // The data size recorded is the unpadded length; the metadata size is zero.
    block.U32(type).U32(static_cast<std::uint32_t>(data.Bytes().size())).U32(0).Raw(data.Bytes());
    std::string bytes = block.Bytes();
    // The header is 12 bytes, so rounding the whole block to four pads the data alone: 46 data
    // bytes get two zero bytes.
    bytes.resize((bytes.size() + 3) & ~std::size_t{3}, '\0');
    return bytes;
}

std::string Chain(const std::string& name, std::uint32_t type, const std::vector<std::string>& blocks)
{
    Fields data;
    // Name, chain type and zero attributes, then zero bytes up to four counted from the data
    // start: "Tetra" takes 2 + 5 + 8 = 15 bytes and gets one zero.
    data.Str(name).U32(type).U32(0);
    while (data.Bytes().size() % 4 != 0)
        data.U8(0);
    data.U32(static_cast<std::uint32_t>(blocks.size()));
    // Blocks are copied as given, padding included, so each must be a whole block as Block returns
    // it.
    for (const auto& b : blocks)
        data.Raw(b);
    return Block(0xFFFFFF14, data);
}

std::string File(const std::vector<std::string>& blocks)
{
    std::string body;
    for (const auto& b : blocks)
        body += b;
    Fields header;
    // Two zero 16-bit fields, profile 4, declaration size 36 (the header block alone, 12 + 24),
    // the file size as two 32-bit halves counting the header block, and encoding 106.
    header.U16(0).U16(0).U32(4).U32(36).U32(static_cast<std::uint32_t>(36 + body.size())).U32(0).U32(106);
    return Block(0x00443355, header) + body;
}

namespace {

Fields NodeStart(const std::string& name, const std::vector<Parent>& parents)
{
    Fields data;
    // Name, parent count, then each parent's name and its 16 matrix floats.
    data.Str(name).U32(static_cast<std::uint32_t>(parents.size()));
    for (const auto& p : parents) {
        data.Str(p.name);
        for (const float v : p.local)
            data.F32(v);
    }
    return data;
}

// One shading with no colours and no textures; the qualities and scales that follow.
Fields& ShadingAndScales(Fields& data)
{
    data.U32(1).U32(0).U32(0).U32(0);
    data.U32(1000).U32(1000).U32(1000);
    for (int i = 0; i < 5; ++i)
        data.F32(1.0f);
    return data;
}

std::string SetDeclaration(std::uint32_t type, const std::string& name, std::uint32_t count, std::uint32_t positions)
{
    Fields data;
    // The count and the position count follow the name and two zero words; four more zeros come
    // before the shading and scales, and four after.
    data.Str(name).U32(0).U32(0).U32(count).U32(positions).U32(0).U32(0).U32(0).U32(0);
    ShadingAndScales(data).U32(0).U32(0).U32(0).U32(0);
    return Block(type, data);
}

void Position(Fields& data, const Step& step)
{
    // Bit i is set when delta[i] is negative and the magnitudes follow, so (-2, 0, 3) writes signs
    // 1, then 2, 0 and 3.
    std::uint8_t signs = 0;
    for (int i = 0; i < 3; ++i)
        if (step.delta[static_cast<std::size_t>(i)] < 0)
            signs = static_cast<std::uint8_t>(signs | (1 << i));
    data.U32(step.split).U8(signs);
    for (const std::int32_t d : step.delta)
        data.U32(static_cast<std::uint32_t>(std::abs(d)));
    data.U32(0); // no normals
}

} // namespace

std::string GroupNode(const std::string& name, const std::vector<Parent>& parents)
{
    return Block(0xFFFFFF21, NodeStart(name, parents));
}

std::string ModelNode(const std::string& name, const std::vector<Parent>& parents, const std::string& resource,
                      std::uint32_t visibility)
{
    Fields data = NodeStart(name, parents);
    // The resource name and visibility, 1 unless given, follow the fields every node shares.
    data.Str(resource).U32(visibility);
    return Block(0xFFFFFF22, data);
}

std::string ViewNode(const std::string& name, const std::vector<Parent>& parents, std::uint32_t projection,
                     float value)
{
    Fields data = NodeStart(name, parents);
    data.Str("ViewResource").U32(projection).F32(1.0f).F32(1000.0f).F32(value);
    data.F32(100).F32(100).F32(0).F32(0).U32(0).U32(0);
    return Block(0xFFFFFF24, data);
}

std::string ShadingModifier(const std::string& name, const std::vector<std::vector<std::string>>& lists)
{
    Fields data;
    // After the name come two words of 1 and the list count; each list is its shader count and the
    // shader names.
    data.Str(name).U32(1).U32(1).U32(static_cast<std::uint32_t>(lists.size()));
    for (const auto& list : lists) {
        data.U32(static_cast<std::uint32_t>(list.size()));
        for (const auto& shader : list)
            data.Str(shader);
    }
    return Block(0xFFFFFF45, data);
}

std::string Shader(const std::string& name, const std::string& material)
{
    Fields data;
    data.Str(name).U32(1).F32(0).U32(0).U32(0).U32(1).U32(0).U32(0).Str(material);
    return Block(0xFFFFFF53, data);
}

std::string Material(const std::string& name, std::array<float, 3> diffuse, std::uint32_t attributes)
{
    Fields data;
    data.Str(name).U32(attributes).F32(0).F32(0).F32(0);
    for (const float c : diffuse)
        data.F32(c);
    for (int i = 0; i < 8; ++i)
        data.F32(0);
    return Block(0xFFFFFF54, data);
}

std::string ClodDeclaration(const std::string& name, std::uint32_t faces, std::uint32_t positions)
{
    Fields data;
    data.Str(name).U32(0).U32(1).U32(faces).U32(positions).U32(0).U32(0).U32(0).U32(0);
    data.U32(1).U32(0).U32(0).U32(0);
    data.U32(positions).U32(positions).U32(1000).U32(1000).U32(1000);
    for (int i = 0; i < 8; ++i)
        data.F32(1.0f);
    data.U32(0);
    return Block(0xFFFFFF31, data);
}

std::string ClodBaseMesh(const std::string& name, const std::vector<std::array<float, 3>>& positions,
                         const std::vector<std::array<std::uint32_t, 3>>& faces)
{
    Fields data;
    // Face and position counts follow the name and one zero word; four zero words then precede the
    // positions and faces.
    data.Str(name).U32(0).U32(static_cast<std::uint32_t>(faces.size()))
        .U32(static_cast<std::uint32_t>(positions.size())).U32(0).U32(0).U32(0).U32(0);
    for (const auto& p : positions)
        data.F32(p[0]).F32(p[1]).F32(p[2]);
    for (const auto& f : faces)
        data.U32(0).U32(f[0]).U32(f[1]).U32(f[2]);
    return Block(0xFFFFFF3B, data);
}

std::string PointSetDeclaration(const std::string& name, std::uint32_t points, std::uint32_t positions)
{
    return SetDeclaration(0xFFFFFF36, name, points, positions);
}

std::string LineSetDeclaration(const std::string& name, std::uint32_t lines, std::uint32_t positions)
{
    return SetDeclaration(0xFFFFFF37, name, lines, positions);
}

std::string PointSetContinuation(const std::string& name, std::uint32_t start, const std::vector<Step>& steps)
{
    Fields data;
    // The end resolution is start plus the step count, one position per step.
    data.Str(name).U32(0).U32(start).U32(start + static_cast<std::uint32_t>(steps.size()));
    for (const auto& step : steps) {
        Position(data, step);
        data.U32(1).U32(0).U32(0); // one point: shading 0, normal index 0
    }
    return Block(0xFFFFFF3E, data);
}

std::string LineSetContinuation(const std::string& name, const std::vector<Step>& steps,
                                const std::vector<std::uint32_t>& ends)
{
    Fields data;
    // Start is always 0 here, so ends is indexed by r directly: it needs an entry for every step,
    // and ends[0] is never read.
    data.Str(name).U32(0).U32(0).U32(static_cast<std::uint32_t>(steps.size()));
    for (std::size_t r = 0; r < steps.size(); ++r) {
        Position(data, steps[r]);
        if (r == 0) {
            // Position 0 has no earlier position to join, so it gets a zero line count.
            data.U32(0);
            continue;
        }
        data.U32(1).U32(0).U32(ends[r]).U32(0).U32(0); // shading, other end, two normal indices
    }
    return Block(0xFFFFFF3F, data);
}

} // namespace u3d_test
