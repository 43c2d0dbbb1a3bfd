#include "ArithmeticEncoder.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace u3d::writer {

namespace {

constexpr std::uint32_t kSymbols = 0x10000;
constexpr std::uint32_t kAdaptationLimit = 0x1FFF;
constexpr std::uint32_t kLargestStatic = 0x3FFE;

std::uint8_t Reversed(std::uint8_t v)
{
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = static_cast<std::uint8_t>(r | (((v >> i) & 1u) << (7 - i)));
    return r;
}

} // namespace

Histogram::Histogram() : m_counts(16, 0), m_tree(17, 0)
{
    m_counts[0] = 1;
    Rebuild();
}

void Histogram::Rebuild()
{
    // The tree covers the symbols below the counts' size, a power of two that grows with the
    // largest symbol seen, so that halving and rebuilding cost what the context holds.
    const auto size = static_cast<std::uint32_t>(m_counts.size());
    m_total = 0;
    for (std::uint32_t i = 1; i <= size; ++i)
        m_tree[i] = m_counts[i - 1];
    for (std::uint32_t i = 1; i <= size; ++i) {
        m_total += m_counts[i - 1];
        const std::uint32_t parent = i + (i & (0u - i));
        if (parent <= size)
            m_tree[parent] += m_tree[i];
    }
}

std::uint32_t Histogram::Count(std::uint32_t symbol) const
{
    return symbol < m_counts.size() ? m_counts[symbol] : 0;
}

std::uint32_t Histogram::Below(std::uint32_t symbol) const
{
    std::uint32_t sum = 0;
    for (std::uint32_t i = std::min(symbol, static_cast<std::uint32_t>(m_counts.size())); i > 0; i -= i & (0u - i))
        sum += m_tree[i];
    return sum;
}

void Histogram::Add(std::uint32_t symbol)
{
    if (symbol >= kSymbols)
        return;
    bool rebuild = false;
    if (symbol >= m_counts.size()) {
        m_counts.resize(std::bit_ceil(symbol + 1), 0);
        m_tree.resize(m_counts.size() + 1);
        rebuild = true;
    }
    if (m_total >= kAdaptationLimit) {
        for (auto& c : m_counts)
            c = static_cast<std::uint16_t>(c >> 1);
        ++m_counts[0];
        rebuild = true;
    }
    if (rebuild)
        Rebuild();
    ++m_counts[symbol];
    ++m_total;
    const auto size = static_cast<std::uint32_t>(m_counts.size());
    for (std::uint32_t i = symbol + 1; i <= size; i += i & (0u - i))
        ++m_tree[i];
}

ArithmeticEncoder::ArithmeticEncoder() = default;
ArithmeticEncoder::~ArithmeticEncoder() = default;

void ArithmeticEncoder::PutBit(unsigned bit)
{
    if (m_bits % 8 == 0)
        m_bytes.push_back(0);
    if (bit)
        m_bytes.back() = static_cast<std::uint8_t>(m_bytes.back() | (1u << (m_bits % 8)));
    ++m_bits;
}

void ArithmeticEncoder::Encode(std::uint32_t below, std::uint32_t count, std::uint32_t total)
{
    ++m_symbols;
    const std::uint32_t range = m_high + 1 - m_low;
    m_high = m_low - 1 + range * (below + count) / total;
    m_low = m_low + range * below / total;
    // Bits on which both ends agree are settled; the pending underflow bits follow the
    // first of them as its complement.
    while (((m_low ^ m_high) & 0x8000) == 0) {
        const unsigned bit = (m_high >> 15) & 1u;
        PutBit(bit);
        for (; m_underflow > 0; --m_underflow)
            PutBit(bit ^ 1u);
        m_low = (m_low & 0x7FFF) << 1;
        m_high = ((m_high & 0x7FFF) << 1) | 1;
    }
    while ((m_low & 0x4000) != 0 && (m_high & 0x4000) == 0) {
        m_low = (m_low & 0x3FFF) << 1;
        m_high = ((m_high & 0x3FFF) << 1) | 0x8001;
        ++m_underflow;
    }
}

void ArithmeticEncoder::U8(std::uint8_t v)
{
    if (Initial() && m_bits % 8 == 0) {
        // In the initial state a 256-symbol static symbol is exactly its eight bits.
        m_bytes.push_back(v);
        m_bits += 8;
        return;
    }
    const std::uint8_t symbol = Reversed(v);
    Encode(symbol, 1, 256);
}

void ArithmeticEncoder::U16(std::uint16_t v)
{
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
}

void ArithmeticEncoder::U32(std::uint32_t v)
{
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
}

void ArithmeticEncoder::U64(std::uint64_t v)
{
    U32(static_cast<std::uint32_t>(v));
    U32(static_cast<std::uint32_t>(v >> 32));
}

void ArithmeticEncoder::I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
void ArithmeticEncoder::F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
void ArithmeticEncoder::F64(double v) { U64(std::bit_cast<std::uint64_t>(v)); }

void ArithmeticEncoder::String(std::string_view text)
{
    U16(static_cast<std::uint16_t>(text.size()));
    for (const char c : text)
        U8(static_cast<std::uint8_t>(c));
}

void ArithmeticEncoder::StaticU32(std::uint32_t size, std::uint32_t v)
{
    if (size == 0) {
        CodedU32(Context::ZeroRange, v);
    } else if (size > kLargestStatic) {
        U32(v);
    } else if (size > 1) {
        Encode(v, 1, size);
    }
    // A size of 1 has a single symbol: it takes no bits and leaves the state as it is.
}

void ArithmeticEncoder::PlainOfWidth(std::uint32_t v, Width width)
{
    switch (width) {
    case Width::Bits8: U8(static_cast<std::uint8_t>(v)); break;
    case Width::Bits16: U16(static_cast<std::uint16_t>(v)); break;
    case Width::Bits32: U32(v); break;
    }
}

Histogram& ArithmeticEncoder::ContextHistogram(Context context)
{
    auto& slot = m_contexts[static_cast<std::size_t>(context)];
    if (!slot)
        slot = std::make_unique<Histogram>();
    return *slot;
}

void ArithmeticEncoder::Coded(Context context, std::uint32_t v, Width width)
{
    Histogram& h = ContextHistogram(context);
    // The value v is the symbol v + 1; symbols stop at 0xFFFF, and larger values always
    // escape.
    if (v < 0xFFFF && h.Count(v + 1) > 0) {
        Encode(h.Below(v + 1), h.Count(v + 1), h.Total());
        h.Add(v + 1);
        return;
    }
    Encode(0, h.Count(0), h.Total());
    h.Add(0);
    PlainOfWidth(v, width);
    // As the reader does: v + 1 in 32 bits, so 0xFFFFFFFF counts one more escape.
    h.Add(v + 1);
}

void ArithmeticEncoder::CodedU8(Context context, std::uint8_t v) { Coded(context, v, Width::Bits8); }
void ArithmeticEncoder::CodedU16(Context context, std::uint16_t v) { Coded(context, v, Width::Bits16); }
void ArithmeticEncoder::CodedU32(Context context, std::uint32_t v) { Coded(context, v, Width::Bits32); }

std::vector<std::uint8_t> ArithmeticEncoder::Finish()
{
    // The reader's value must end inside the last interval: write `low` itself (its top
    // bit, the pending underflow bits, its other 15 bits). Zero bits need not be written,
    // since reads past the end see zeros, so a stream that sits at low = 0 ends as it is.
    if (m_low != 0 || m_underflow != 0) {
        const unsigned top = (m_low >> 15) & 1u;
        PutBit(top);
        for (; m_underflow > 0; --m_underflow)
            PutBit(top ^ 1u);
        for (int i = 14; i >= 0; --i)
            PutBit((m_low >> i) & 1u);
    }
    m_low = 0;
    m_high = 0xFFFF;
    return std::move(m_bytes);
}

} // namespace u3d::writer
