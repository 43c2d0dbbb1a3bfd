#pragma once

#include <cstdint>
#include <functional>

#include "ByteSource.h"

namespace u3d {

/// One block as found in its container.
struct BlockHeader {
    std::uint32_t type = 0;
    std::uint32_t dataSize = 0;
    std::uint32_t metadataSize = 0;
    std::uint64_t offset = 0; // of the header, in the file
};

/// Visits the top-level blocks in file order, checking that each lies within the file;
/// `visit` reads what it needs of a block through the source.
void WalkBlocks(ByteSource& source, const std::function<void(const BlockHeader&)>& visit);

} // namespace u3d
