/*
 * Type codes of the blocks the reader knows, and the space a block takes in its container.
 */
#pragma once

#include <cstdint>

namespace u3d::block {

constexpr std::uint32_t FileHeader = 0x00443355;
constexpr std::uint32_t ModifierChain = 0xFFFFFF14;
constexpr std::uint32_t GroupNode = 0xFFFFFF21;
constexpr std::uint32_t ModelNode = 0xFFFFFF22;
constexpr std::uint32_t LightNode = 0xFFFFFF23;
constexpr std::uint32_t ViewNode = 0xFFFFFF24;
constexpr std::uint32_t ClodMesh = 0xFFFFFF31;
constexpr std::uint32_t PointSet = 0xFFFFFF36;
constexpr std::uint32_t LineSet = 0xFFFFFF37;
constexpr std::uint32_t ClodBaseMesh = 0xFFFFFF3B;
constexpr std::uint32_t ClodProgressive = 0xFFFFFF3C;
constexpr std::uint32_t PointSetContinuation = 0xFFFFFF3E;
constexpr std::uint32_t LineSetContinuation = 0xFFFFFF3F;
constexpr std::uint32_t ShadingModifier = 0xFFFFFF45;
constexpr std::uint32_t LitTextureShader = 0xFFFFFF53;
constexpr std::uint32_t Material = 0xFFFFFF54;

/// Bytes a block takes in its container: header, data and metadata, each padded to 4.
constexpr std::uint64_t Footprint(std::uint32_t dataSize, std::uint32_t metadataSize)
{
    // Example: dataSize 5 and metadataSize 0 give 12 + 8 + 0 = 20. The sizes are widened to 64
    // bits first, so two sizes near 2^32 cannot wrap the sum.
    return 12 + ((std::uint64_t{dataSize} + 3) & ~std::uint64_t{3}) + ((std::uint64_t{metadataSize} + 3) & ~std::uint64_t{3});
}

} // namespace u3d::block
