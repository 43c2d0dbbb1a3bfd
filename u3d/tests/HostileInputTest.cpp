// Damaged and hostile files: each gives no scene but an error naming the block, the byte
// offset and the check that failed, without reading out of range or sizing anything from
// the bad count.
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "PlainFile.h"
#include "Reader.h"
#include "RowName.h"

namespace {

using namespace u3d_test;

// Reads a sample file whole.
std::string Sample(const std::string& name)
{
    std::ifstream in(std::string(U3D_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Box()
{
    return Sample("box.u3d");
}

// Takes the file by value, so each row damages its own copy; writes value as four little-endian
// bytes at offset, which must leave room for them.
std::string Put32(std::string file, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[offset + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return file;
}

const Matrix kIdentity = Translation(0, 0, 0);

// A chain of type 1 holding a CLOD declaration of 4 faces and 4 positions, followed by a base mesh
// that supplies all of them.
std::string Tetra()
{
    return Chain("Tetra", 1, {ClodDeclaration("Tetra", 4, 4)}) +
           ClodBaseMesh("Tetra", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                        {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
}

std::string NodeName(int i)
{
    // Gives N0, N1 and so on; Ladder names each parent with the same function.
    std::string name = "N";
    name += std::to_string(i);
    return name;
}

// `levels` group nodes each under the one before it, reached twice when `twice`.
std::vector<std::string> Ladder(int levels, bool twice)
{
    // Starts with Tetra so that model M has a resource to name.
    std::vector<std::string> blocks{Tetra()};
    for (int i = 0; i < levels; ++i) {
        const std::string name = NodeName(i);
        // N0 gets an empty parent name; each later node hangs under the one before it.
        const std::string parent = i == 0 ? std::string() : NodeName(i - 1);
        std::vector<Parent> parents{{parent, kIdentity}};
        // Two parent entries naming the same parent double the paths at each level, so 20 levels
        // give M 2^20 paths.
        if (twice)
            parents.push_back({parent, kIdentity});
        blocks.push_back(Chain(name, 0, {GroupNode(name, parents)}));
    }
    // M hangs under the last node, so levels must be at least 1 for its parent to be one of the
    // nodes.
    blocks.push_back(Chain("M", 0, {ModelNode("M", {{NodeName(levels - 1), kIdentity}}, "Tetra")}));
    return blocks;
}

std::string NanMatrixModel()
{
    Matrix m = kIdentity;
    // Element 13 is the y translation, as matrices are stored column by column.
    m[13] = std::numeric_limits<float>::quiet_NaN();
    return File({Tetra(), Chain("M", 0, {ModelNode("M", {{"", m}}, "Tetra")})});
}

// Three positions: the first with no step from split 0, the second one unit along x from position
// 0, the third one unit along x from position 1.
const std::vector<Step> kSteps = {{0, {0, 0, 0}}, {0, {1, 0, 0}}, {1, {1, 0, 0}}};

struct Row {
    const char* what;
    std::function<std::string()> file;
    std::string block;
    std::uint64_t offset; // where reading stood: just past the field that failed; not checked when ~0
    std::string check;
    // Left at its default, the reader's own limits apply.
    u3d::ReadLimits limits = {};
};

// Marks rows whose error offset is not compared.
constexpr std::uint64_t kAnyOffset = ~std::uint64_t{0};

// Sets only the triangle and block byte limits, the latter 2^28 bytes unless given.
u3d::ReadLimits Limits(std::uint64_t triangles, std::uint64_t blockBytes = 1u << 28)
{
    u3d::ReadLimits limits;
    limits.maxTriangles = triangles;
    limits.maxBlockBytes = blockBytes;
    return limits;
}

// Offsets refer to box.u3d: the chain at 568 has its modifier count at 596 and its CLOD
// declaration at 600, with data size at 604 and face and position counts at 627 and 631; the
// progressive block at 1028 has its data size at 1032 and its start and end resolutions at 1051
// and 1055. Cuts at 1034 and 1100 fall inside that block's header and data; a cut at 1028 drops it
// whole. The data size of 60 makes the block end exactly at the 1100 cut, so the stream rather
// than the block runs short.
const Row kRows[] = {
    {"empty file", [] { return std::string(); }, "file header", 0, "file is empty"},
    {"first block not the file header", [] { return Put32(Box(), 0, 0xFFFFFF15); }, "0xFFFFFF15", 0,
     "first block is not the file header"},
    {"file header too short", [] { return Put32(Box(), 4, 20); }, "file header", 0, "file header shorter than 24 bytes"},
    {"cut inside a block header", [] { return Box().substr(0, 1034); }, "block header", 1028,
     "block header beyond the end of the file"},
    {"cut inside a block", [] { return Box().substr(0, 1100); }, "0xFFFFFF3C", 1028, "block beyond the end of the file"},
    {"cut after whole blocks, before the mesh data", [] { return Box().substr(0, 1028); }, "0xFFFFFF31 \"Box01\"", 600,
     "mesh incomplete"},
    {"data size beyond the file", [] { return Put32(Box(), 1032, 0xFFFFFFF0); }, "0xFFFFFF3C", 1028,
     "block beyond the end of the file"},
    {"name longer than its block", [] { return Put32(Box(), 64, 0xFFFFFFFF); }, "0xFFFFFF14", 66,
     "string longer than the block"},
    {"modifier count of 2^32 - 1", [] { return Put32(Box(), 596, 0xFFFFFFFF); }, "0xFFFFFF14 \"Box01\"", 600,
     "modifier count beyond the chain"},
    {"modifier larger than its chain", [] { return Put32(Box(), 604, 200); }, "0xFFFFFF31", 600,
     "modifier beyond the chain"},
    {"face count of 2^32 - 1", [] { return Put32(Box(), 627, 0xFFFFFFFF); }, "0xFFFFFF31 \"Box01\"", 631,
     "face count above the limit"},
    {"position count not the maximum resolution", [] { return Put32(Box(), 631, 9); }, "0xFFFFFF31 \"Box01\"",
     kAnyOffset, "resolution range does not match the position count"},
    {"progressive start not the mesh's resolution", [] { return Put32(Box(), 1051, 1); }, "0xFFFFFF3C \"Box01\"", 1059,
     "start resolution is not the mesh's resolution"},
    {"progressive end beyond the maximum resolution", [] { return Put32(Box(), 1055, 9); }, "0xFFFFFF3C \"Box01\"",
     1059, "end resolution out of range"},
    {"progressive data cut short", [] { return Put32(Box(), 1032, 60).substr(0, 1100); }, "0xFFFFFF3C \"Box01\"", 1100,
     "stream exhausted"},
    {"block above the reading limit", [] { return Box(); }, "0xFFFFFF14", 52, "block larger than the reading limit",
     Limits(1u << 24, 100)},
    {"triangles over all instances above the limit", [] { return Sample("GetSubgraphBound.u3d"); }, "", kAnyOffset,
     "triangles over all instances above the limit", Limits(100)},
    {"mesh face count above the limit", [] { return Box(); }, "0xFFFFFF31 \"Box01\"", 631, "face count above the limit",
     Limits(11)},
    {"node its own ancestor",
     [] {
         // A and B each name the other as parent, so neither leads to a root.
         return File({Chain("A", 0, {GroupNode("A", {{"B", kIdentity}})}), Chain("B", 0, {GroupNode("B", {{"A", kIdentity}})})});
     },
     "0xFFFFFF21 \"A\"", kAnyOffset, "node is its own ancestor"},
    {"parent chain of 65 nodes", [] { return File(Ladder(65, false)); }, "", kAnyOffset,
     "node parent chain deeper than the limit"},
    {"2^20 paths to one node", [] { return File(Ladder(20, true)); }, "0xFFFFFF22 \"M\"", kAnyOffset,
     "instances above the limit"},
    {"transform not finite", NanMatrixModel, "0xFFFFFF22 \"M\"", kAnyOffset, "transform not finite"},
    {"base mesh corner beyond its positions",
     [] {
         // The face {0, 1, 3} uses index 3 with only three positions.
         return File({Chain("T", 1, {ClodDeclaration("T", 1, 3)}), ClodBaseMesh("T", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3}})});
     },
     "0xFFFFFF3B \"T\"", kAnyOffset, "position index out of range"},
    {"more points than declared",
     [] { return File({Chain("P", 1, {PointSetDeclaration("P", 2, 3)}), PointSetContinuation("P", 0, kSteps)}); },
     "0xFFFFFF3E \"P\"", kAnyOffset, "more points than declared"},
    {"point split not an earlier position",
     [] {
         // The third step splits from position 2, its own index rather than an earlier one.
         return File({Chain("P", 1, {PointSetDeclaration("P", 3, 3)}),
                      PointSetContinuation("P", 0, {{0, {0, 0, 0}}, {0, {1, 0, 0}}, {2, {1, 0, 0}}})});
     },
     "0xFFFFFF3E \"P\"", kAnyOffset, "split position out of range"},
    {"line end not an earlier position",
     [] { return File({Chain("L", 1, {LineSetDeclaration("L", 2, 3)}), LineSetContinuation("L", kSteps, {0, 0, 2})}); },
     "0xFFFFFF3F \"L\"", kAnyOffset, "line end out of range"},
    {"point set without all its positions",
     [] {
         // The declaration promises 3 positions and the continuation gives 2, so the error names
         // the declaration block.
         return File({Chain("P", 1, {PointSetDeclaration("P", 3, 3)}),
                      PointSetContinuation("P", 0, {kSteps[0], kSteps[1]})});
     },
     "0xFFFFFF36 \"P\"", kAnyOffset, "point set incomplete"},
};

class HostileInput : public testing::TestWithParam<Row> {};

TEST_P(HostileInput, GivesAnErrorNamingBlockOffsetAndCheck)
{
    const Row& row = GetParam();
    // Each row builds its file afresh from its function.
    const std::string file = row.file();
    const u3d::ReadResult result = u3d::ReadSceneFromMemory(file.data(), file.size(), row.limits);
    ASSERT_FALSE(result.Ok());
    EXPECT_EQ(result.error.check, row.check);
    // Rows with an empty block or kAnyOffset leave that part unchecked, while the offset is always
    // required to lie within the file.
    if (!row.block.empty()) {
        EXPECT_EQ(result.error.block, row.block);
    }
    if (row.offset != kAnyOffset) {
        EXPECT_EQ(result.error.offset, row.offset);
    }
    EXPECT_LE(result.error.offset, file.size());
}

INSTANTIATE_TEST_SUITE_P(U3d, HostileInput, testing::ValuesIn(kRows), qv_testing::RowName{});

TEST(HostileInput, ReadingFromAFileReportsTheSameError)
{
    const std::string path = testing::TempDir() + "u3d_cut_box.u3d";
    // The cut falls inside the block at 1028, as in the row "cut inside a block".
    std::ofstream(path, std::ios::binary) << Box().substr(0, 1100);
    const u3d::ReadResult result = u3d::ReadScene(path);
    // Removed before the checks, so the second read of the same path finds no file.
    std::remove(path.c_str());
    ASSERT_FALSE(result.Ok());
    // Text() joins the block, the byte offset and the check.
    EXPECT_EQ(result.error.Text(), "0xFFFFFF3C at byte 1028: block beyond the end of the file");
    EXPECT_EQ(u3d::ReadScene(path).error.check, "cannot open the file");
}

// A named pipe or a folder where the model should be is refused at once: nothing is ever
// waited for (a pipe nobody writes would block an open for reading).
TEST(HostileInput, OnlyRegularFilesAreRead)
{
    const std::string pipe = testing::TempDir() + "u3d_model_pipe.u3d";
    // Clears a pipe left by an earlier run, since mkfifo fails on an existing path.
    std::remove(pipe.c_str());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(u3d::ReadScene(pipe).error.check, "cannot open the file");
    std::remove(pipe.c_str());
    // TempDir names a directory, which must be refused the same way.
    EXPECT_EQ(u3d::ReadScene(testing::TempDir()).error.check, "cannot open the file");
}

// No checksum guards the data: a flipped bit may still decode to some geometry, but never
// to a read out of range (the sanitized build watches) or an error without its check.
TEST(HostileInput, AFlippedBitInAnyByteOfTheBoxGivesASceneOrANamedError)
{
    const std::string box = Box();
    for (std::size_t byte = 0; byte < box.size(); ++byte) {
        std::string file = box;
        // Flips bit byte % 8 of each byte, so every bit position is hit somewhere across the file
        // with one decode per byte.
        file[byte] = static_cast<char>(file[byte] ^ (1 << (byte % 8)));
        const u3d::ReadResult result = u3d::ReadSceneFromMemory(file.data(), file.size());
        if (!result.Ok()) {
            ASSERT_FALSE(result.error.check.empty()) << "byte " << byte;
            ASSERT_LE(result.error.offset, file.size()) << "byte " << byte;
        }
    }
}

} // namespace
