#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace u3d::writer {

/// Block types the writer produces.
namespace block_type {
inline constexpr std::uint32_t kFileHeader = 0x00443355;
inline constexpr std::uint32_t kModifierChain = 0xFFFFFF14;
inline constexpr std::uint32_t kGroupNode = 0xFFFFFF21;
inline constexpr std::uint32_t kModelNode = 0xFFFFFF22;
inline constexpr std::uint32_t kViewNode = 0xFFFFFF24;
inline constexpr std::uint32_t kClodDeclaration = 0xFFFFFF31;
inline constexpr std::uint32_t kPointSetDeclaration = 0xFFFFFF36;
inline constexpr std::uint32_t kLineSetDeclaration = 0xFFFFFF37;
inline constexpr std::uint32_t kClodBaseMesh = 0xFFFFFF3B;
inline constexpr std::uint32_t kClodProgressiveMesh = 0xFFFFFF3C;
inline constexpr std::uint32_t kPointSetContinuation = 0xFFFFFF3E;
inline constexpr std::uint32_t kLineSetContinuation = 0xFFFFFF3F;
inline constexpr std::uint32_t kShadingModifier = 0xFFFFFF45;
inline constexpr std::uint32_t kViewResource = 0xFFFFFF52;
inline constexpr std::uint32_t kLitTextureShader = 0xFFFFFF53;
inline constexpr std::uint32_t kMaterial = 0xFFFFFF54;
} // namespace block_type

/// One block before it is laid out: its type and its data section (no metadata).
struct Block {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

enum class ChainType : std::uint32_t { Node = 0, ModelResource = 1 };

/// Appends the block as it sits in a file or a chain: header, data, zero padding to a
/// multiple of four, and an empty metadata section.
void AppendBlock(std::vector<std::uint8_t>& out, const Block& block);

/// Bytes the block takes once laid out.
std::uint64_t LaidOutSize(const Block& block);

/// A modifier chain named `name` holding `modifiers` in order (no bounds given).
Block ModifierChain(std::string_view name, ChainType type, const std::vector<Block>& modifiers);

/// The whole file: the file header (with the size of the declaration part and of the
/// file), then the declaration blocks, then the continuation blocks.
std::vector<std::uint8_t> AssembleFile(const std::vector<Block>& declarations,
                                       const std::vector<Block>& continuations);

} // namespace u3d::writer
