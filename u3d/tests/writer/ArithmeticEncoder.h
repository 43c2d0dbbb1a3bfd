#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "Contexts.h"

namespace u3d::writer {

/// An adaptive histogram over the symbols 0..0xFFFF (0 is the escape), with the same
/// adaptation as the reader's: halved once the total reaches the limit.
class Histogram {
public:
    Histogram();
    std::uint32_t Count(std::uint32_t symbol) const;
    std::uint32_t Total() const { return m_total; }
    /// Sum of the counts of all symbols below `symbol`.
    std::uint32_t Below(std::uint32_t symbol) const;
    /// Counts one more `symbol` (nothing for symbols above 0xFFFF).
    void Add(std::uint32_t symbol);

private:
    void Rebuild();
    std::vector<std::uint16_t> m_counts; // per symbol, up to a power of two past the largest seen
    std::vector<std::uint32_t> m_tree;   // Fenwick tree over m_counts, for Below()
    std::uint32_t m_total = 0;
};

/// Writes one block's data section: plain values and values coded with static or adaptive
/// contexts, into the bit stream the reader takes apart symbol by symbol.
class ArithmeticEncoder {
public:
    ArithmeticEncoder();
    ~ArithmeticEncoder();
    ArithmeticEncoder(const ArithmeticEncoder&) = delete;
    ArithmeticEncoder& operator=(const ArithmeticEncoder&) = delete;

    // Plain values. Until the first coded value they are the block's bytes as they are;
    // after it they go through the coder as symbols of a 256-symbol static context.
    void U8(std::uint8_t v);
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void U64(std::uint64_t v);
    void I32(std::int32_t v);
    void F32(float v);
    void F64(double v);
    void String(std::string_view text);

    /// `v` (< size) from a static context of `size` equally likely symbols. A size of 0 is
    /// the ZeroRange context; sizes of 0x3FFF and more write `v` as a plain U32.
    void StaticU32(std::uint32_t size, std::uint32_t v);
    /// `v` from an adaptive context, as a field of 8, 16 or 32 bits: an escape and the plain
    /// value the first time the context meets it.
    void CodedU8(Context context, std::uint8_t v);
    void CodedU16(Context context, std::uint16_t v);
    void CodedU32(Context context, std::uint32_t v);

    /// Ends the stream (the bits that pin the final interval) and hands over the data
    /// section. The encoder is spent afterwards.
    std::vector<std::uint8_t> Finish();

    /// Symbols coded so far (plain bytes in the initial state not counted).
    std::uint64_t SymbolCount() const { return m_symbols; }

private:
    enum class Width { Bits8, Bits16, Bits32 };
    void Coded(Context context, std::uint32_t v, Width width);
    void PlainOfWidth(std::uint32_t v, Width width);
    void Encode(std::uint32_t below, std::uint32_t count, std::uint32_t total);
    void PutBit(unsigned bit);
    bool Initial() const { return m_low == 0 && m_high == 0xFFFF && m_underflow == 0; }
    Histogram& ContextHistogram(Context context);

    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_bits = 0;
    std::uint32_t m_low = 0;
    std::uint32_t m_high = 0xFFFF;
    std::uint32_t m_underflow = 0;
    std::uint64_t m_symbols = 0;
    std::array<std::unique_ptr<Histogram>, kContextCount> m_contexts;
};

} // namespace u3d::writer
