/*
 * Steps through the file's top-level blocks by reading each 12-byte little-endian header and
 * jumping by the block's padded footprint.
 */
#include "BlockWalk.h"

#include "BlockTypes.h"
#include "ReadFailure.h"

namespace u3d {

namespace {

std::uint32_t Le32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

} // namespace

void WalkBlocks(ByteSource& source, const std::function<void(const BlockHeader&)>& visit)
{
    const std::uint64_t size = source.Size();
    std::uint64_t offset = 0;
    while (offset < size) {
        if (size - offset < 12)
            throw ReadFailure{"block header", offset, "block header beyond the end of the file"};
        const std::uint8_t* bytes = source.Read(offset, 12);
        BlockHeader header{Le32(bytes), Le32(bytes + 4), Le32(bytes + 8), offset};
        // Both checks compare against the bytes left rather than adding a length to the offset, so
        // nothing can wrap.
        if (block::Footprint(header.dataSize, header.metadataSize) > size - offset)
            throw ReadFailure{BlockLabel(header.type, {}), offset, "block beyond the end of the file"};
        visit(header);
        // A footprint is at least 12 bytes, so each pass advances.
        offset += block::Footprint(header.dataSize, header.metadataSize);
    }
}

} // namespace u3d
