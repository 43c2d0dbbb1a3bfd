// box.u3d taken apart as the format notes' worked example does: its blocks, the CLOD
// declaration of Box01 and the first resolution updates of its progressive block.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BitReader.h"
#include "BlockWalk.h"
#include "ByteSource.h"
#include "ClodMesh.h"
#include "Declarations.h"

namespace {

std::string Box()
{
    // Reads the whole sample file as raw bytes.
    std::ifstream in(std::string(U3D_TEST_DATA) + "/box.u3d", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::uint8_t* At(const std::string& file, std::size_t offset)
{
    // Pointer into the string's storage, valid only while that string lives and is not changed.
    return reinterpret_cast<const std::uint8_t*>(file.data()) + offset;
}

struct Listed {
    std::uint64_t offset;
    std::uint32_t type;
    std::uint32_t dataSize;
    std::string name;
    // Defaulted equality lets EXPECT_EQ compare whole lists; the operator<< below prints rows,
    // with the type in hex, in failure messages.
    bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& b)
{
    return out << b.offset << " " << std::hex << b.type << std::dec << " " << b.dataSize << " " << b.name;
}

TEST(BoxFile, BlocksAreTheNotedList)
{
    const std::string file = Box();
    u3d::MemorySource source(file.data(), file.size());
    std::vector<Listed> blocks;
    u3d::WalkBlocks(source, [&](const u3d::BlockHeader& h) {
        EXPECT_EQ(h.metadataSize, 0u);
        std::string name;
        // Blocks of these two types are not read for a name; for every other block the data is
        // read as starting with its name string.
        if (h.type != 0x00443355 && h.type != 0xFFFFFF15) {
            // The reader starts at the block's data, 12 bytes past its header, and is bounded by
            // the data size.
            u3d::BitReader in(At(file, h.offset + 12), h.dataSize, h.offset + 12, "", false);
            name = in.String();
        }
        blocks.push_back({h.offset, h.type, h.dataSize, name});
    });
    // Each offset is the previous one plus 12 and the padded data size: 724 + 12 + 48 (46 padded)
    // = 784, and 940 + 12 + 60 (57 padded) = 1012.
    const std::vector<Listed> noted = {
        {0, 0x00443355, 24, ""},
        {36, 0xFFFFFF15, 4, ""},
        {52, 0xFFFFFF14, 184, "DefaultView"},
        {248, 0xFFFFFF14, 164, "Box01"},
        {424, 0xFFFFFF14, 132, "Omni01"},
        {568, 0xFFFFFF14, 144, "Box01"},
        {724, 0xFFFFFF53, 46, "Box010"},
        {784, 0xFFFFFF54, 70, "Material"},
        {868, 0xFFFFFF51, 60, "DefaultPointLight"},
        {940, 0xFFFFFF52, 57, "SceneViewResource"},
        {1012, 0xFFFFFF15, 4, ""},
        {1028, 0xFFFFFF3C, 197, "Box01"},
    };
    EXPECT_EQ(blocks, noted);
}

// The CLOD declaration sits in the chain at 568, its data at 612 (111 bytes).
u3d::ClodDeclaration BoxDeclaration(const std::string& file)
{
    // The chain at 568 has its data at 580; "Box01", chain type and attributes take 2 + 5 + 8 = 15
    // bytes, padded to 16, so the modifier count is at 596 and the first modifier's header at 600.
    u3d::BitReader in(At(file, 612), 111, 612, "", false);
    const std::string name = in.String();
    // The name is read here so the declaration reader continues at the field after it.
    return u3d::ReadClodDeclaration(in, name, {});
}

TEST(BoxFile, ClodDeclarationIsTheNotedOne)
{
    const u3d::ClodDeclaration d = BoxDeclaration(Box());
    EXPECT_EQ(d.name, "Box01");
    EXPECT_EQ(d.attributes, 0u);
    EXPECT_EQ(d.faceCount, 12u);
    EXPECT_EQ(d.positionCount, 8u);
    EXPECT_EQ(d.diffuseCount + d.specularCount + d.texCoordCount, 0u);
    ASSERT_EQ(d.shadings.size(), 1u);
    EXPECT_EQ(d.shadings[0].attributes, 0u);
    EXPECT_EQ(d.shadings[0].textureLayers, 0u);
    EXPECT_EQ(d.minResolution, 0u);
    // The maximum resolution equals the position count of 8.
    EXPECT_EQ(d.maxResolution, 8u);
    EXPECT_NEAR(d.positionScale, 0.0561912470, 1e-9);
}

using Triangles = std::vector<std::array<std::uint32_t, 3>>;

TEST(BoxFile, FirstResolutionUpdatesAreTheNotedOnes)
{
    const std::string file = Box();
    u3d::ClodMeshBuilder mesh(BoxDeclaration(file));
    // The progressive block at 1028 has its 197 data bytes at 1040.
    u3d::BitReader in(At(file, 1040), 197, 1040, "", false);
    EXPECT_EQ(in.String(), "Box01");
    in.U32(); // chain index
    // After the 7-byte name and the 4-byte chain index come two 32-bit resolution fields, at file
    // bytes 1051 and 1055, so the reader then stands at byte 19.
    EXPECT_EQ(mesh.ReadProgressiveRange(in), 8u);
    EXPECT_EQ(in.ByteOffset(), 19u);

    struct Update {
        std::array<float, 3> position;
        Triangles faces; // after the update
    };
    const float h = 20.3974f;
    const float top = 40.7387f;
    const std::vector<Update> noted = {
        {{-h, h, top}, {}},
        {{h, h, 0}, {}},
        {{h, -h, top}, {{2, 0, 1}, {0, 2, 1}}},
        {{-h, -h, 0}, {{2, 0, 3}, {0, 2, 1}, {3, 1, 2}, {1, 3, 0}}}, // face 0 moved to 3
    };
    // Each update adds position r; its coordinates and the whole triangle list after it are
    // compared in turn.
    for (std::size_t r = 0; r < noted.size(); ++r) {
        mesh.ReadUpdate(in);
        if (r == 0) {
            EXPECT_EQ(in.BitPosition(), 368u); // every first use of a context escapes
        }
        const u3d::Vec3 p = mesh.Result().positions.at(r);
        EXPECT_NEAR(p.x, noted[r].position[0], 1e-4) << "r = " << r;
        EXPECT_NEAR(p.y, noted[r].position[1], 1e-4) << "r = " << r;
        EXPECT_NEAR(p.z, noted[r].position[2], 1e-4) << "r = " << r;
        EXPECT_EQ(mesh.Result().triangles, noted[r].faces) << "r = " << r;
    }
    // The remaining updates run until the mesh reaches its maximum resolution of 8.
    while (mesh.Resolution() < 8)
        mesh.ReadUpdate(in);
    // The full mesh has the 12 faces the declaration announced, over its 8 positions.
    EXPECT_EQ(mesh.Result().triangles, (Triangles{{2, 4, 3}, {0, 6, 1}, {3, 5, 2}, {1, 3, 7}, {4, 7, 3}, {0, 4, 6},
                                                  {5, 1, 6}, {1, 5, 3}, {6, 2, 5}, {2, 6, 4}, {0, 7, 4}, {7, 0, 1}}));
    EXPECT_TRUE(mesh.Complete());
    // The coder leaves a few bits unread at the end of the block.
    const auto left = in.BitSize() - in.BitPosition();
    EXPECT_GE(left, 33u);
    EXPECT_LE(left, 38u);
}

} // namespace
