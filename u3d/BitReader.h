#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Contexts.h"
#include "DynamicContext.h"

namespace u3d {

/// Reads the fields of one block's data section: plain values and arithmetic-coded values
/// with their adaptive contexts, which live as long as the reader (one block). Reads past
/// the data section, a code word outside the interval and a spent work budget throw a
/// ReadFailure naming the block and the byte offset in the file.
class BitReader {
public:
    /// `fileOffset` is where `data` starts in the file; `plainOnly` reads every coded
    /// field as a plain value (files written without compression).
    BitReader(const std::uint8_t* data, std::size_t size, std::uint64_t fileOffset, std::string block,
              bool plainOnly);

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    float F32();
    std::string String();

    std::uint8_t U8(Context context);
    std::uint16_t U16(Context context);
    std::uint32_t U32(Context context);
    /// A value in 0..range-1 coded with equal odds (ranges the coder cannot hold are
    /// coded plainly, and a range of 0 adaptively).
    std::uint32_t Static(std::uint32_t range);

    /// Names the block in errors once its name is known.
    void SetBlock(std::string block) { m_block = std::move(block); }
    const std::string& Block() const { return m_block; }
    [[noreturn]] void Fail(const std::string& check) const;
    void Require(bool condition, const char* check) const
    {
        if (!condition)
            Fail(check);
    }
    /// Counts work that is not a symbol read against the block's budget.
    void Charge(std::uint64_t steps);

    /// Where the data section starts in the file.
    std::uint64_t DataOffset() const { return m_fileOffset; }
    std::uint64_t BitPosition() const { return m_pos; }
    std::uint64_t BitSize() const { return m_bitSize; }
    std::size_t BytesLeft() const;
    /// Byte offset in the data section where the next plain field starts (whole bytes only
    /// while nothing coded has been read).
    std::size_t ByteOffset() const { return static_cast<std::size_t>(m_pos >> 3); }

private:
    std::uint32_t Window16(std::uint64_t bit) const;
    std::uint32_t CodeWord() const;
    std::uint32_t DecodeStatic(std::uint32_t size);
    std::uint32_t DecodeDynamic(DynamicContext& context);
    void Narrow(std::uint32_t low, std::uint32_t high);
    std::uint32_t Escape(Context context, int width);
    DynamicContext& Histogram(Context context);
    void Spend();

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::uint64_t m_bitSize;
    std::uint64_t m_fileOffset;
    std::string m_block;
    bool m_plainOnly;

    std::uint64_t m_pos = 0;
    std::uint32_t m_low = 0;
    std::uint32_t m_high = 0xFFFF;
    std::uint64_t m_underflow = 0;
    std::uint64_t m_budget;
    std::array<std::unique_ptr<DynamicContext>, static_cast<std::size_t>(Context::Count)> m_contexts;
};

} // namespace u3d
