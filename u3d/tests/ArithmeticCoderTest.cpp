// The writer's arithmetic coder against a decoder written here, step by step from the
// format's description of the reader (code word, static and adaptive contexts, escapes,
// renormalisation, plain values as bit-reversed 256-symbol statics).

#include <bit>
#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "ArithmeticEncoder.h"
#include "testing/RowName.h"

namespace {

using u3d::writer::ArithmeticEncoder;
using u3d::writer::Context;

// Decodes as the format's reader does, sharing only the Context enum with the writer. Bits are
// read least significant first within each byte, bits past the end read as 0, and the 16-bit
// interval starts at [0, 0xFFFF].
class TestDecoder {
public:
    explicit TestDecoder(const std::vector<std::uint8_t>& data) : m_data(data) {}

    std::uint32_t Static(std::uint32_t size)
    {
        if (size == 0)
            return Adaptive(Context::ZeroRange, 32);
        if (size >= 0x3FFF)
            return Plain(32);
        // cum is the symbol whose slice of the interval holds code. Example: full interval (range
        // 0x10000), size 4, code 0x8000 gives cum = (4 * 0x8001 - 1) / 0x10000 = 2, and the
        // interval narrows to [0x8000, 0xBFFF].
        const std::uint32_t code = Code();
        const std::uint32_t range = m_high + 1 - m_low;
        const std::uint32_t cum = (size * (1 + code - m_low) - 1) / range;
        Narrow(m_low - 1 + range * (cum + 1) / size, m_low + range * cum / size);
        return cum;
    }

    // Symbol 0 is the escape; any other symbol s stands for value s - 1, masked to width. On an
    // escape the value follows as plain bits, and value + 1 joins the histogram after the escape's
    // own count. A fresh context holds only the escape with count 1, so its first value always
    // escapes.
    std::uint32_t Adaptive(Context context, int width)
    {
        auto& h = m_histograms[context];
        if (h.counts.empty())
            h.counts[0] = 1, h.total = 1;
        const std::uint32_t code = Code();
        const std::uint32_t range = m_high + 1 - m_low;
        const std::uint32_t cum = (h.total * (1 + code - m_low) - 1) / range;
        EXPECT_LT(cum, h.total);
        std::uint32_t below = 0;
        std::uint32_t symbol = 0;
        // std::map yields symbols in ascending order, so below ends as the count of every symbol
        // before the match; the encoder must lay out slices in the same order.
        for (const auto& [s, count] : h.counts) {
            if (cum < below + count) {
                symbol = s;
                break;
            }
            below += count;
        }
        // Narrow takes the new high first, then the new low.
        Narrow(m_low - 1 + range * (below + h.counts[symbol]) / h.total, m_low + range * below / h.total);
        Add(h, symbol);
        if (symbol != 0)
            return width == 32 ? symbol - 1 : (symbol - 1) & ((1u << width) - 1);
        const std::uint32_t value = Plain(width);
        Add(h, value + 1);
        return value;
    }

    // Each byte is one 256-way static symbol with its bits reversed, and bytes are assembled least
    // significant first. On a full interval that symbol is the code word's top 8 bits, the next
    // byte read lowest bit first, and Narrow then consumes exactly 8 bits. Reversing gives the
    // byte back, which is why leading plain values are the raw bytes.
    std::uint32_t Plain(int width)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < width / 8; ++i) {
            const auto reversed = static_cast<std::uint8_t>(Static(256));
            std::uint32_t byte = 0;
            for (int b = 0; b < 8; ++b)
                byte |= ((reversed >> b) & 1u) << (7 - b);
            value |= byte << (8 * i);
        }
        return value;
    }

    std::uint64_t Position() const { return m_pos; }

private:
    struct Histogram {
        std::map<std::uint32_t, std::uint32_t> counts;
        std::uint32_t total = 0;
    };

    // Symbols above 0xFFFF never get a count. Once total reaches 0x1FFF, every count is halved,
    // the escape gains one and the total is recounted. Example: escape 1 and a symbol at 8190
    // become 0 and 4095, then the escape goes to 1, total 4096.
    static void Add(Histogram& h, std::uint32_t symbol)
    {
        if (symbol > 0xFFFF)
            return;
        if (h.total >= 0x1FFF) {
            h.total = 0;
            for (auto& [s, count] : h.counts)
                count >>= 1;
            h.counts[0] += 1;
            for (const auto& [s, count] : h.counts)
                h.total += count;
        }
        h.counts[symbol] += 1;
        h.total += 1;
    }

    unsigned Bit(std::uint64_t i) const
    {
        return i / 8 < m_data.size() ? (m_data[i / 8] >> (i % 8)) & 1u : 0u;
    }

    // The 16-bit code word is the bit at m_pos followed by 15 bits starting m_underflow bits
    // later: pending underflow bits are skipped, not read.
    std::uint32_t Code()
    {
        std::uint32_t code = Bit(m_pos);
        std::uint64_t p = m_pos + 1 + m_underflow;
        for (int i = 0; i < 15; ++i)
            code = (code << 1) | Bit(p++);
        EXPECT_LE(m_low, code);
        EXPECT_LE(code, m_high);
        return code;
    }

    // First shifts out every leading bit low and high share, counting them in n; if any were
    // shifted, the pending bits are consumed too. Then, while low is 01... and high 10..., both
    // expand about the middle and one more bit goes pending. Example: low 0x4000 and high 0xBFFF
    // become 0x0000 and 0xFFFF with one pending bit.
    void Narrow(std::uint32_t high, std::uint32_t low)
    {
        m_low = low;
        m_high = high;
        std::uint64_t n = 0;
        while ((m_low & 0x8000) == (m_high & 0x8000)) {
            m_low = (m_low & 0x7FFF) << 1;
            m_high = ((m_high & 0x7FFF) << 1) | 1;
            ++n;
        }
        if (n > 0) {
            n += m_underflow;
            m_underflow = 0;
        }
        while ((m_low & 0x4000) != 0 && (m_high & 0x4000) == 0) {
            m_low = (m_low & 0x3FFF) << 1;
            m_high = ((m_high & 0x3FFF) << 1) | 0x8001;
            ++m_underflow;
        }
        // m_pos moves only by the bits shifted out; pending bits stay between it and the rest of
        // the code word.
        m_pos += n;
        EXPECT_LE(m_pos, 8 * m_data.size()) << "the stream ran past its end";
    }

    const std::vector<std::uint8_t>& m_data;
    // Bit index of the code word's first bit.
    std::uint64_t m_pos = 0;
    std::uint32_t m_low = 0;
    std::uint32_t m_high = 0xFFFF;
    // Bits taken by underflow expansion that m_pos has not yet passed.
    std::uint32_t m_underflow = 0;
    std::map<Context, Histogram> m_histograms;
};

enum class Kind { Plain8, Plain16, Plain32, Static, Coded8, Coded16, Coded32 };

// size matters only to Static ops and context only to Coded ones. A Static op with size 0 goes
// through the ZeroRange adaptive context.
struct Op {
    Kind kind;
    std::uint32_t value;
    std::uint32_t size = 0;          // Static
    Context context = Context::Shading; // Coded*
};

using Generator = Op (*)(std::mt19937&);

struct StreamCase {
    const char* what;
    Generator next;
    int length;
};

void PrintTo(const StreamCase& row, std::ostream* os) { *os << row.what; }

// Gives a value in [0, n - 1]; every use here passes n of at least 1.
std::uint32_t Below(std::mt19937& rng, std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng); }

const StreamCase kStreams[] = {
    {"small static contexts", [](std::mt19937& rng) {
         const std::uint32_t size = 1 + Below(rng, 300);
         return Op{Kind::Static, Below(rng, size), size};
     }, 5000},
    {"static contexts at and past the largest size", [](std::mt19937& rng) {
         // The decoder reads sizes just below 0x3FFF arithmetically and the rest as plain 32-bit
         // values. Size 0xFFFFFFFF allows values up to 0xFFFFFFFE.
         const std::uint32_t sizes[] = {0x3FFD, 0x3FFE, 0x3FFF, 0x10000, 0xFFFFFFFF};
         const std::uint32_t size = sizes[Below(rng, 5)];
         return Op{Kind::Static, Below(rng, size), size};
     }, 3000},
    {"one adaptive context pushed through many halvings", [](std::mt19937& rng) {
         // Skewed: a few frequent values and a long tail of rare ones.
         const std::uint32_t v = Below(rng, 4) != 0 ? Below(rng, 3) : Below(rng, 2000);
         // 40000 values in one context push its total past 0x1FFF many times, so the halving in
         // Add runs repeatedly.
         return Op{Kind::Coded32, v, 0, Context::PositionX};
     }, 40000},
    {"adaptive fields of every width with values that always escape", [](std::mt19937& rng) {
         // 0xFFFE is the largest value whose symbol, 0xFFFF, can get a count; the larger ones
         // never do and escape every time.
         const std::uint32_t wide[] = {0xFFFE, 0xFFFF, 0x10000, 0xFFFFFFFE, 0xFFFFFFFF};
         switch (Below(rng, 4)) {
         case 0: return Op{Kind::Coded8, Below(rng, 256), 0, Context::FaceOrientation};
         case 1: return Op{Kind::Coded16, Below(rng, 0x10000), 0, Context::DiffuseCount};
         case 2: return Op{Kind::Coded32, wide[Below(rng, 5)], 0, Context::PositionY};
         // Small values in the same context mix histogram hits with those escapes.
         default: return Op{Kind::Coded32, Below(rng, 8), 0, Context::PositionY};
         }
     }, 20000},
    {"plain values between coded ones, several contexts and the zero range", [](std::mt19937& rng) {
         switch (Below(rng, 6)) {
         case 0: return Op{Kind::Plain8, Below(rng, 256)};
         case 1: return Op{Kind::Plain16, Below(rng, 0x10000)};
         case 2: return Op{Kind::Plain32, static_cast<std::uint32_t>(rng())};
         // Size 0 sends these through the ZeroRange adaptive context.
         case 3: return Op{Kind::Static, Below(rng, 5), 0};
         case 4: return Op{Kind::Coded8, Below(rng, 3), 0, u3d::writer::StayMoveContext(Below(rng, 5))};
         default: return Op{Kind::Static, Below(rng, 1000), 1000};
         }
     }, 20000},
};

class ArithmeticCoder : public testing::TestWithParam<StreamCase> {};

TEST_P(ArithmeticCoder, DecodesWhatItEncoded)
{
    // The fixed seed makes each row's stream the same on every run.
    std::mt19937 rng(12345);
    std::vector<Op> ops;
    for (int i = 0; i < GetParam().length; ++i)
        ops.push_back(GetParam().next(rng));

    ArithmeticEncoder encoder;
    for (const Op& op : ops) {
        switch (op.kind) {
        case Kind::Plain8: encoder.U8(static_cast<std::uint8_t>(op.value)); break;
        case Kind::Plain16: encoder.U16(static_cast<std::uint16_t>(op.value)); break;
        case Kind::Plain32: encoder.U32(op.value); break;
        case Kind::Static: encoder.StaticU32(op.size, op.value); break;
        case Kind::Coded8: encoder.CodedU8(op.context, static_cast<std::uint8_t>(op.value)); break;
        case Kind::Coded16: encoder.CodedU16(op.context, static_cast<std::uint16_t>(op.value)); break;
        case Kind::Coded32: encoder.CodedU32(op.context, op.value); break;
        }
    }
    const std::vector<std::uint8_t> data = encoder.Finish();

    // Values are read back in the order written, each with the same kind, size and context,
    // because the stream records none of them.
    TestDecoder decoder(data);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const Op& op = ops[i];
        std::uint32_t got = 0;
        switch (op.kind) {
        case Kind::Plain8: got = decoder.Plain(8); break;
        case Kind::Plain16: got = decoder.Plain(16); break;
        case Kind::Plain32: got = decoder.Plain(32); break;
        case Kind::Static: got = decoder.Static(op.size); break;
        case Kind::Coded8: got = decoder.Adaptive(op.context, 8); break;
        case Kind::Coded16: got = decoder.Adaptive(op.context, 16); break;
        case Kind::Coded32: got = decoder.Adaptive(op.context, 32); break;
        }
        ASSERT_EQ(got, op.value) << "value " << i << " of " << ops.size();
        // Also stops at an EXPECT that failed inside the decoder, such as a code outside the
        // interval or a read past the end. Every later value would be misread after it.
        if (testing::Test::HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, ArithmeticCoder, testing::ValuesIn(kStreams), qv_testing::RowName{});

// Before the first coded value, plain values are the block's bytes as they are; after it,
// they are not, and the decoder still reads them back.
TEST(ArithmeticCoderPlain, LeadingPlainValuesAreTheBytesThemselves)
{
    // Plain values only: each comes out as its little-endian bytes, and the string as a 16-bit
    // length followed by its characters.
    ArithmeticEncoder encoder;
    encoder.U16(0x1234);
    encoder.U32(0xDEADBEEF);
    encoder.F32(1.5f);
    encoder.String("Box01");
    const std::vector<std::uint8_t> leading = encoder.Finish();
    const std::uint32_t oneAndHalf = std::bit_cast<std::uint32_t>(1.5f);
    const std::vector<std::uint8_t> expected = {
        0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE,
        static_cast<std::uint8_t>(oneAndHalf), static_cast<std::uint8_t>(oneAndHalf >> 8),
        static_cast<std::uint8_t>(oneAndHalf >> 16), static_cast<std::uint8_t>(oneAndHalf >> 24),
        5, 0, 'B', 'o', 'x', '0', '1'};
    EXPECT_EQ(leading, expected);

    ArithmeticEncoder mixed;
    mixed.U32(0xDEADBEEF);
    mixed.CodedU32(Context::FaceCount, 2);
    mixed.U32(0xDEADBEEF);
    const std::vector<std::uint8_t> data = mixed.Finish();
    // The value written before any coded one is still its raw bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + 4),
              std::vector<std::uint8_t>(expected.begin() + 2, expected.begin() + 6));
    TestDecoder decoder(data);
    EXPECT_EQ(decoder.Plain(32), 0xDEADBEEFu);
    EXPECT_EQ(decoder.Adaptive(Context::FaceCount, 32), 2u);
    EXPECT_EQ(decoder.Plain(32), 0xDEADBEEFu);
}

} // namespace
