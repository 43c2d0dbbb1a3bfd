/*
 * Lays blocks out as file bytes: a 12-byte header (type, data size, zero metadata size), the data,
 * then zero padding to four bytes. ModifierChain writes a chain's head with an ArithmeticEncoder's
 * plain values and appends the laid-out modifiers after it. AssembleFile sums laid-out sizes first
 * so the file header can carry the declaration part's size and the file's size before any block is
 * appended.
 */
#include "BlockWriter.h"

#include "ArithmeticEncoder.h"

namespace u3d::writer {

namespace {

// Rounds up to a multiple of four: 5 gives 8, 8 stays 8.
std::uint64_t Padded(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

// Least significant byte first.
void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

constexpr std::uint32_t kFileHeaderDataSize = 24;
constexpr std::uint32_t kUtf8 = 106;

} // namespace

std::uint64_t LaidOutSize(const Block& block) { return 12 + Padded(block.data.size()); }

void AppendBlock(std::vector<std::uint8_t>& out, const Block& block)
{
    AppendU32(out, block.type);
    AppendU32(out, static_cast<std::uint32_t>(block.data.size()));
    AppendU32(out, 0); // no metadata
    out.insert(out.end(), block.data.begin(), block.data.end());
    out.resize(out.size() + (Padded(block.data.size()) - block.data.size()), 0);
}

Block ModifierChain(std::string_view name, ChainType type, const std::vector<Block>& modifiers)
{
    ArithmeticEncoder head;
    head.String(name);
    head.U32(static_cast<std::uint32_t>(type));
    head.U32(0); // no bounding sphere, no bounding box
    // The modifier count sits on a four-byte boundary of the data section.
    const std::size_t padding = (4 - (2 + name.size()) % 4) % 4;
    for (std::size_t i = 0; i < padding; ++i)
        head.U8(0);
    head.U32(static_cast<std::uint32_t>(modifiers.size()));
    Block chain{block_type::kModifierChain, head.Finish()};
    for (const Block& modifier : modifiers)
        AppendBlock(chain.data, modifier);
    return chain;
}

std::vector<std::uint8_t> AssembleFile(const std::vector<Block>& declarations,
                                       const std::vector<Block>& continuations)
{
    // The file header's own laid-out size: 12 plus 2 + 2 + 4 + 4 + 8 + 4 = 24 data bytes, already
    // a multiple of four.
    std::uint64_t declarationSize = 12 + kFileHeaderDataSize;
    for (const Block& b : declarations)
        declarationSize += LaidOutSize(b);
    std::uint64_t fileSize = declarationSize;
    for (const Block& b : continuations)
        fileSize += LaidOutSize(b);

    ArithmeticEncoder header;
    header.U16(0); // major version
    header.U16(0); // minor version
    header.U32(0); // profile: base, compressed
    header.U32(static_cast<std::uint32_t>(declarationSize));
    header.U64(fileSize);
    header.U32(kUtf8);

    std::vector<std::uint8_t> file;
    file.reserve(fileSize);
    AppendBlock(file, Block{block_type::kFileHeader, header.Finish()});
    for (const Block& b : declarations)
        AppendBlock(file, b);
    for (const Block& b : continuations)
        AppendBlock(file, b);
    return file;
}

} // namespace u3d::writer
