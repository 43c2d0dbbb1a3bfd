// The block layout of written files: blocks laid end to end on four-byte boundaries with
// zero padding, chains whose modifiers fill them exactly, and a file header whose file size
// and declaration size are the file's own.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "WriterScenes.h"

namespace {

// Reads four bytes at `at` as a little-endian value, lowest byte first; it does no bounds check,
// so callers first make sure at + 4 stays within b.
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

// Rounds up to the block alignment of four: 0 stays 0, 5 becomes 8, 8 stays 8.
std::uint64_t Padded(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

struct Walked {
    std::vector<std::uint32_t> types; // top-level blocks, in order
    // Byte offset of each block header from the start of the file, parallel to types.
    std::vector<std::size_t> offsets;
};

/// Checks each block's bounds, padding and (for chains) its modifiers.
Walked WalkBlocks(const std::vector<std::uint8_t>& file, std::size_t begin, std::size_t end)
{
    Walked walked;
    std::size_t at = begin;
    while (at < end) {
        // Alignment is measured from begin, so inside a chain the modifiers are checked against
        // the start of the modifier area, not the file.
        EXPECT_EQ((at - begin) % 4, 0u);
        EXPECT_LE(at + 12, end);
        // Stopping here and at the next check keeps a damaged layout from being read past end; the
        // failed expectation already reports it.
        if (at + 12 > end)
            break;
        const std::uint32_t type = U32At(file, at);
        const std::uint32_t dataSize = U32At(file, at + 4);
        EXPECT_EQ(U32At(file, at + 8), 0u) << "metadata";
        // A block at 36 with 4 data bytes gives next = 36 + 12 + 4 = 52; 46 data bytes would be
        // padded to 48.
        const std::size_t next = at + 12 + Padded(dataSize);
        EXPECT_LE(next, end);
        if (next > end)
            break;
        // Every byte between the end of the data and the next block must be zero.
        for (std::size_t pad = at + 12 + dataSize; pad < next; ++pad)
            EXPECT_EQ(file[pad], 0) << "padding of the block at " << at;
        if (type == u3d::writer::block_type::kModifierChain) {
            const std::size_t data = at + 12;
            // A chain's data opens with a 16-bit name length and the name; the chain type follows,
            // then an attributes word that must be zero.
            const std::size_t nameLength = file[data] | std::size_t{file[data + 1]} << 8;
            EXPECT_EQ(U32At(file, data + 2 + nameLength + 4), 0u) << "chain attributes";
            // Name, type and attributes are padded to four bytes before the modifier count: for a
            // five-byte name 2 + 5 + 8 = 15 rounds to 16.
            const std::size_t countAt = data + Padded(2 + nameLength + 8);
            // Modifiers run from just after the count to the unpadded end of the chain's data and
            // get the same checks, recursively for nested chains.
            const Walked modifiers = WalkBlocks(file, countAt + 4, data + dataSize);
            EXPECT_EQ(modifiers.types.size(), U32At(file, countAt)) << "modifiers of the chain at " << at;
        }
        walked.types.push_back(type);
        walked.offsets.push_back(at);
        at = next;
    }
    // Leftover bytes too short to hold a block header make this fail.
    EXPECT_EQ(at, end);
    return walked;
}

// Block types that carry continuation data rather than declarations.
bool IsContinuation(std::uint32_t type)
{
    using namespace u3d::writer::block_type;
    return type == kClodBaseMesh || type == kClodProgressiveMesh || type == kPointSetContinuation ||
           type == kLineSetContinuation;
}

TEST(FileLayout, BlocksFillTheFileAndTheHeaderGivesItsSizes)
{
    const std::vector<std::uint8_t> file = u3d::writer::EncodeU3D(u3d_writer_tests::EverythingScene());
    const Walked blocks = WalkBlocks(file, 0, file.size());
    ASSERT_FALSE(blocks.types.empty());
    EXPECT_EQ(blocks.types[0], u3d::writer::block_type::kFileHeader);
    // The header block's data size, at byte 4, must be 24.
    EXPECT_EQ(U32At(file, 4), 24u);

    // Starts at file.size() so that, with no continuation at all, every declaration passes the
    // ordering check.
    std::size_t firstContinuation = file.size();
    std::vector<std::uint32_t> continuations;
    for (std::size_t i = 0; i < blocks.types.size(); ++i)
        if (IsContinuation(blocks.types[i])) {
            firstContinuation = std::min(firstContinuation, blocks.offsets[i]);
            continuations.push_back(blocks.types[i]);
        } else {
            // Blocks are visited in file order, so a declaration after any continuation fails
            // against the smaller offset already recorded.
            EXPECT_LT(blocks.offsets[i], firstContinuation) << "declarations come first";
        }
    using namespace u3d::writer::block_type;
    EXPECT_EQ(continuations, (std::vector<std::uint32_t>{kClodProgressiveMesh, kClodProgressiveMesh, kClodBaseMesh,
                                                         kPointSetContinuation, kLineSetContinuation}));
    // The declaration size at byte 20 counts the header block as well, so it equals the file
    // offset of the first continuation.
    EXPECT_EQ(U32At(file, 20), firstContinuation) << "declaration size";
    // The file size is 64 bits, stored as two little-endian halves at bytes 24 and 28.
    EXPECT_EQ(U32At(file, 24) | std::uint64_t{U32At(file, 28)} << 32, file.size()) << "file size";
    EXPECT_EQ(U32At(file, 32), 106u) << "UTF-8";
}

} // namespace
