#include "BitReader.h"

#include <algorithm>
#include <bit>

#include "ReadFailure.h"

namespace u3d {

namespace {

constexpr std::array<std::uint8_t, 256> kReversed = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (unsigned b = 0; b < 8; ++b)
            r |= ((v >> b) & 1u) << (7 - b);
        table[v] = static_cast<std::uint8_t>(r);
    }
    return table;
}();

// Far beyond what real files need (under two symbols a bit); bounds the work a hostile
// block can ask for when very likely symbols cost no bits.
constexpr std::uint64_t kSymbolsPerBit = 64;
constexpr std::uint64_t kSymbolsPerBlock = 100000;

// a / b rounded down, through double division, which is several times quicker than integer
// division here. Exact: with a < 2^32 the quotient's rounding error stays below 2^-21,
// while a quotient that is not whole lies at least 1/b >= 2^-17 below the next integer.
inline std::uint32_t Quotient(std::uint32_t a, std::uint32_t b)
{
    return static_cast<std::uint32_t>(static_cast<double>(a) / static_cast<double>(b));
}

} // namespace

BitReader::BitReader(const std::uint8_t* data, std::size_t size, std::uint64_t fileOffset, std::string block,
                     bool plainOnly)
    : m_data(data)
    , m_size(size)
    , m_bitSize(std::uint64_t{size} * 8)
    , m_fileOffset(fileOffset)
    , m_block(std::move(block))
    , m_plainOnly(plainOnly)
    , m_budget(kSymbolsPerBit * std::uint64_t{size} * 8 + kSymbolsPerBlock)
{
}

void BitReader::Fail(const std::string& check) const
{
    throw ReadFailure{m_block, m_fileOffset + std::min<std::uint64_t>(m_pos >> 3, m_size), check};
}

void BitReader::Charge(std::uint64_t steps)
{
    if (steps > m_budget)
        Fail("work budget of the block spent");
    m_budget -= steps;
}

std::size_t BitReader::BytesLeft() const
{
    const std::uint64_t used = m_pos >> 3;
    return used >= m_size ? 0 : m_size - static_cast<std::size_t>(used);
}

// 16 bits of the stream from `bit` on, the first of them as the most significant; bits
// past the data section read as zeros.
std::uint32_t BitReader::Window16(std::uint64_t bit) const
{
    const std::uint64_t byte = bit >> 3;
    std::uint32_t word = 0;
    if (byte + 4 <= m_size) {
        word = std::uint32_t{m_data[byte]} | std::uint32_t{m_data[byte + 1]} << 8 |
               std::uint32_t{m_data[byte + 2]} << 16 | std::uint32_t{m_data[byte + 3]} << 24;
    } else {
        for (std::uint64_t i = 0; i < 4 && byte + i < m_size; ++i)
            word |= std::uint32_t{m_data[byte + i]} << (8 * i);
    }
    const std::uint32_t bits = (word >> (bit & 7)) & 0xFFFF;
    return std::uint32_t{kReversed[bits & 0xFF]} << 8 | kReversed[bits >> 8];
}

std::uint32_t BitReader::CodeWord() const
{
    if (m_underflow == 0)
        return Window16(m_pos);
    // The first bit, then 15 bits after the pending underflow bits.
    return (Window16(m_pos) & 0x8000) | (Window16(m_pos + 1 + m_underflow) >> 1);
}

void BitReader::Spend()
{
    if (m_budget == 0)
        Fail("work budget of the block spent");
    --m_budget;
    if (m_pos > m_bitSize)
        Fail("stream exhausted");
}

void BitReader::Narrow(std::uint32_t low, std::uint32_t high)
{
    // Shift out the leading bits low and high agree on (all 16 when they are equal) ...
    const int shifted = std::countl_zero(static_cast<std::uint16_t>(low ^ high));
    if (shifted > 0) {
        low = (low << shifted) & 0xFFFF;
        high = ((high << shifted) & 0xFFFF) | ((1u << shifted) - 1);
        m_pos += static_cast<std::uint64_t>(shifted) + m_underflow;
        m_underflow = 0;
    }
    // ... then, while the interval straddles the middle (low 01..., high 10...), drop the
    // second bit and count it as pending.
    const int straddle = std::countl_one(static_cast<std::uint16_t>((low & ~high) << 1));
    if (straddle > 0) {
        low = (low << straddle) & 0x7FFF;
        high = ((high << straddle) & 0x7FFF) | 0x8000 | ((1u << straddle) - 1);
        m_underflow += static_cast<std::uint64_t>(straddle);
    }
    m_low = low;
    m_high = high;
    Spend();
}

std::uint32_t BitReader::DecodeStatic(std::uint32_t size)
{
    const std::uint32_t code = CodeWord();
    Require(code >= m_low && code <= m_high, "code word outside the coder's interval");
    const std::uint32_t range = m_high + 1 - m_low;
    const std::uint32_t cum = Quotient(size * (1 + code - m_low) - 1, range);
    const std::uint32_t high = m_low - 1 + Quotient(range * (cum + 1), size);
    const std::uint32_t low = m_low + Quotient(range * cum, size);
    Narrow(low, high);
    return cum;
}

std::uint32_t BitReader::DecodeDynamic(DynamicContext& context)
{
    const std::uint32_t code = CodeWord();
    Require(code >= m_low && code <= m_high, "code word outside the coder's interval");
    const std::uint32_t total = context.Total();
    const std::uint32_t range = m_high + 1 - m_low;
    const std::uint32_t cum = Quotient(total * (1 + code - m_low) - 1, range);
    Require(cum < total, "code word outside the context's histogram");
    const DynamicContext::Slot slot = context.Find(cum);
    const std::uint32_t high = m_low - 1 + Quotient(range * (slot.below + slot.count), total);
    const std::uint32_t low = m_low + Quotient(range * slot.below, total);
    context.Add(slot.symbol);
    Narrow(low, high);
    return slot.symbol;
}

DynamicContext& BitReader::Histogram(Context context)
{
    auto& slot = m_contexts[static_cast<std::size_t>(context)];
    if (!slot)
        slot = std::make_unique<DynamicContext>();
    return *slot;
}

std::uint8_t BitReader::U8()
{
    if (m_low == 0 && m_high == 0xFFFF && m_underflow == 0) {
        // Nothing pending in the coder: the value is the next eight bits as they stand.
        const std::uint32_t value = kReversed[Window16(m_pos) >> 8];
        m_pos += 8;
        Spend();
        return static_cast<std::uint8_t>(value);
    }
    return kReversed[DecodeStatic(256)];
}

std::uint16_t BitReader::U16()
{
    const std::uint32_t low = U8();
    return static_cast<std::uint16_t>(low | std::uint32_t{U8()} << 8);
}

std::uint32_t BitReader::U32()
{
    const std::uint32_t low = U16();
    return low | std::uint32_t{U16()} << 16;
}

float BitReader::F32()
{
    return std::bit_cast<float>(U32());
}

std::string BitReader::String()
{
    const std::uint16_t length = U16();
    Require(length <= BytesLeft(), "string longer than the block");
    std::string text(length, '\0');
    for (char& c : text)
        c = static_cast<char>(U8());
    return text;
}

// An escape: the value follows plainly and joins the histogram.
std::uint32_t BitReader::Escape(Context context, int width)
{
    const std::uint32_t value = width == 8 ? U8() : width == 16 ? U16() : U32();
    Histogram(context).Add(value + 1);
    return value;
}

std::uint8_t BitReader::U8(Context context)
{
    if (m_plainOnly)
        return U8();
    const std::uint32_t symbol = DecodeDynamic(Histogram(context));
    return static_cast<std::uint8_t>(symbol != 0 ? symbol - 1 : Escape(context, 8));
}

std::uint16_t BitReader::U16(Context context)
{
    if (m_plainOnly)
        return U16();
    const std::uint32_t symbol = DecodeDynamic(Histogram(context));
    return static_cast<std::uint16_t>(symbol != 0 ? symbol - 1 : Escape(context, 16));
}

std::uint32_t BitReader::U32(Context context)
{
    if (m_plainOnly)
        return U32();
    const std::uint32_t symbol = DecodeDynamic(Histogram(context));
    return symbol != 0 ? symbol - 1 : Escape(context, 32);
}

std::uint32_t BitReader::Static(std::uint32_t range)
{
    if (m_plainOnly || range >= 0x3FFF)
        return U32();
    if (range == 0)
        return U32(Context::ZeroRange);
    return DecodeStatic(range);
}

} // namespace u3d
