#include "Base122.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QV_BASE122_VECTOR 1
#endif

namespace {

constexpr unsigned char kLegal = 0xFF;

// Index of each 7-bit value in the illegal table (0, 10, 13, 34, 38, 92), or kLegal.
constexpr std::array<unsigned char, 128> makeIllegalIndex()
{
    std::array<unsigned char, 128> index{};
    index.fill(kLegal);
    constexpr unsigned char illegal[] = {0, 10, 13, 34, 38, 92};
    for (unsigned char k = 0; k < 6; ++k)
        index[illegal[k]] = k;
    return index;
}
constexpr std::array<unsigned char, 128> kIllegalIndex = makeIllegalIndex();

// The first byte of the pair that carries an illegal group, without the follower's bit 6.
constexpr unsigned char leadBase(unsigned group)
{
    return static_cast<unsigned char>(0xC2 | (kIllegalIndex[group] << 2));
}

// The two bytes that carry an illegal group (table index k) together with the next group h.
inline void writePair(unsigned char* out, unsigned k, unsigned h)
{
    out[0] = static_cast<unsigned char>(0xC2 | (k << 2) | ((h >> 6) & 1));
    out[1] = static_cast<unsigned char>(0x80 | (h & 0x3F));
}

// Group-by-group encoder; also finishes what the vector loops leave over. Output byte i stands
// for group i in all of them (an illegal group and its follower take exactly two bytes), which
// is what lets the vector loops write groups first and patch the pairs afterwards.
class ScalarEncoder {
public:
    /// Writes from `out`; `pending` continues with an illegal group whose byte is not yet
    /// written (it goes at `out`).
    ScalarEncoder(unsigned char* out, bool pending, unsigned pendingGroup)
        : out_(out), pending_(pending), pendingGroup_(pendingGroup) {}

    void bytes(const unsigned char* data, std::size_t length)
    {
        for (std::size_t i = 0; i < length; ++i) {
            acc_ = (acc_ << 8) | data[i];
            bits_ += 8;
            while (bits_ >= 7) {
                bits_ -= 7;
                group(static_cast<unsigned>(acc_ >> bits_) & 0x7F);
            }
        }
    }

    /// The last group of the input, when it is only partly filled: its missing bits are zero.
    void endBits()
    {
        if (bits_ > 0) {
            group(static_cast<unsigned>(acc_ << (7 - bits_)) & 0x7F);
            bits_ = 0;
        }
    }

    /// An illegal group that ends the input: index field 7 marks this shortened ending.
    void endPending()
    {
        if (pending_) {
            out_[0] = static_cast<unsigned char>(0xDE | ((pendingGroup_ >> 6) & 1));
            out_[1] = static_cast<unsigned char>(0x80 | (pendingGroup_ & 0x3F));
            out_ += 2;
            pending_ = false;
        }
    }

    unsigned char* out() const { return out_; }
    bool pending() const { return pending_; }
    unsigned pendingGroup() const { return pendingGroup_; }

private:
    void group(unsigned g)
    {
        if (pending_) {
            writePair(out_, kIllegalIndex[pendingGroup_], g);
            out_ += 2;
            pending_ = false;
        } else if (kIllegalIndex[g] == kLegal) {
            *out_++ = static_cast<unsigned char>(g);
        } else {
            pending_ = true;
            pendingGroup_ = g;
        }
    }

    unsigned char* out_;
    bool pending_;
    unsigned pendingGroup_;
    std::uint64_t acc_ = 0;
    int bits_ = 0;
};

#ifdef QV_BASE122_VECTOR

struct VectorResult {
    std::size_t consumed = 0;     // input bytes done, whole groups
    unsigned char* out = nullptr; // where the next byte goes (a held-back group's, if pending)
    bool pending = false;         // an illegal group still waits for its follower
    unsigned pendingGroup = 0;
};

// 28 input bytes (224 bits) are 32 groups: spread them to one byte each, find the illegal
// ones with byte compares, store, then patch the rare illegal/follower pairs in place.
__attribute__((target("avx2,bmi"))) VectorResult encodeAvx2(const unsigned char* data, std::size_t length,
                                                            unsigned char* out, bool pendingIn,
                                                            unsigned pendingGroupIn)
{
    // Each 128-bit lane holds 14 input bytes; every 64-bit element gets 7 of them with the
    // first byte most significant (the lowest byte is zeroed).
    const __m256i order = _mm256_setr_epi8(
        -1, 6, 5, 4, 3, 2, 1, 0, -1, 13, 12, 11, 10, 9, 8, 7,
        -1, 6, 5, 4, 3, 2, 1, 0, -1, 13, 12, 11, 10, 9, 8, 7);
    const __m256i m7f = _mm256_set1_epi64x(0x7F);
    const __m256i ill0 = _mm256_set1_epi8(0), ill1 = _mm256_set1_epi8(10), ill2 = _mm256_set1_epi8(13),
                  ill3 = _mm256_set1_epi8(34), ill4 = _mm256_set1_epi8(38), ill5 = _mm256_set1_epi8(92);
    const __m256i one = _mm256_set1_epi8(1), two = _mm256_set1_epi8(2), three = _mm256_set1_epi8(3),
                  four = _mm256_set1_epi8(4), five = _mm256_set1_epi8(5);
    const __m256i leadBits = _mm256_set1_epi8(static_cast<char>(0xC2));
    const __m256i followerBase = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i low6 = _mm256_set1_epi8(0x3F);

    VectorResult r;
    r.out = out + (pendingIn ? 1 : 0);
    r.pendingGroup = pendingGroupIn;
    std::size_t pos = 0;
    bool carry = pendingIn; // group 0 of this block follows an illegal group before it
    unsigned carryIndex = pendingIn ? kIllegalIndex[pendingGroupIn] : 0;
    // 30 bytes must be readable: two 16-byte loads at +0 and +14.
    while (length - pos >= 30) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos + 14));
        const __m256i v = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), order);
        // Group i (bits 63-7i .. 57-7i) moves to byte i.
        __m256i g = _mm256_and_si256(_mm256_srli_epi64(v, 57), m7f);
        g = _mm256_or_si256(g, _mm256_and_si256(_mm256_srli_epi64(v, 42), _mm256_slli_epi64(m7f, 8)));
        g = _mm256_or_si256(g, _mm256_and_si256(_mm256_srli_epi64(v, 27), _mm256_slli_epi64(m7f, 16)));
        g = _mm256_or_si256(g, _mm256_and_si256(_mm256_srli_epi64(v, 12), _mm256_slli_epi64(m7f, 24)));
        g = _mm256_or_si256(g, _mm256_and_si256(_mm256_slli_epi64(v, 3), _mm256_slli_epi64(m7f, 32)));
        g = _mm256_or_si256(g, _mm256_and_si256(_mm256_slli_epi64(v, 18), _mm256_slli_epi64(m7f, 40)));
        g = _mm256_or_si256(g, _mm256_and_si256(_mm256_slli_epi64(v, 33), _mm256_slli_epi64(m7f, 48)));
        g = _mm256_or_si256(g, _mm256_and_si256(_mm256_slli_epi64(v, 48), _mm256_slli_epi64(m7f, 56)));

        const __m256i eq0 = _mm256_cmpeq_epi8(g, ill0), eq1 = _mm256_cmpeq_epi8(g, ill1),
                      eq2 = _mm256_cmpeq_epi8(g, ill2), eq3 = _mm256_cmpeq_epi8(g, ill3),
                      eq4 = _mm256_cmpeq_epi8(g, ill4), eq5 = _mm256_cmpeq_epi8(g, ill5);
        const __m256i bad = _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(eq0, eq1), _mm256_or_si256(eq2, eq3)),
                                            _mm256_or_si256(eq4, eq5));
        std::uint32_t illegal = static_cast<std::uint32_t>(_mm256_movemask_epi8(bad));

        unsigned char* block = r.out;
        if (!carry && (illegal & ((illegal << 1) | 0x80000000u)) == 0) {
            // The usual case: isolated illegal groups, none at either end of the block. Each
            // becomes its pair in vector registers: the lead byte from its table index and
            // the next group's bit 6, the follower byte from the next group's low six bits.
            __m256i result = g;
            if (illegal) {
                const __m256i next = _mm256_alignr_epi8(_mm256_permute2x128_si256(g, g, 0x81), g, 1);
                const __m256i follows = _mm256_alignr_epi8(bad, _mm256_permute2x128_si256(bad, bad, 0x08), 15);
                const __m256i index = _mm256_or_si256(
                    _mm256_or_si256(_mm256_and_si256(eq1, one), _mm256_and_si256(eq2, two)),
                    _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(eq3, three), _mm256_and_si256(eq4, four)),
                                    _mm256_and_si256(eq5, five)));
                const __m256i lead = _mm256_or_si256(
                    _mm256_or_si256(leadBits, _mm256_slli_epi16(index, 2)),
                    _mm256_and_si256(_mm256_srli_epi16(next, 6), one));
                const __m256i follower = _mm256_or_si256(followerBase, _mm256_and_si256(g, low6));
                result = _mm256_blendv_epi8(_mm256_blendv_epi8(result, lead, bad), follower, follows);
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(block), result);
            r.out += 32;
            pos += 28;
            continue;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(block), g);

        if (carry) {
            writePair(block - 1, carryIndex, block[0]);
            illegal &= ~1u; // group 0 is a follower
            carry = false;
        }
        if (illegal & (illegal << 1)) {
            // Adjacent illegal groups: leads alternate along each run.
            std::uint32_t leads = 0;
            for (std::uint32_t rest = illegal; rest; ) {
                const unsigned i = static_cast<unsigned>(__builtin_ctz(rest));
                leads |= 1u << i;
                rest &= ~(3u << i);
            }
            illegal = leads;
        }
        while (illegal) {
            const unsigned i = static_cast<unsigned>(__builtin_ctz(illegal));
            illegal &= illegal - 1;
            if (i == 31) {
                carry = true;
                carryIndex = kIllegalIndex[block[31]];
                r.pendingGroup = block[31];
            } else {
                writePair(block + i, kIllegalIndex[block[i]], block[i + 1]);
            }
        }
        r.out += 32;
        pos += 28;
    }
    r.consumed = pos;
    if (carry) {
        // Hand the unpaired group back to the scalar encoder, which writes it with its follower.
        r.out -= 1;
        r.pending = true;
    }
    return r;
}

// Byte tables of the AVX-512 loop.
struct Avx512Tables {
    unsigned char spread[64]; // 7 input bytes to each 64-bit element, first byte most significant
    unsigned char shift[64];  // bit offset of group i within its element: 49 - 7i
    unsigned char next[64];   // byte i + 1
    unsigned char lead[128];  // 0xC2 | index << 2 for an illegal group, else 0
};

constexpr Avx512Tables makeAvx512Tables()
{
    Avx512Tables t{};
    for (unsigned e = 0; e < 8; ++e) {
        for (unsigned k = 0; k < 7; ++k)
            t.spread[8 * e + k] = static_cast<unsigned char>(7 * e + 6 - k);
        t.spread[8 * e + 7] = 0; // its bits only ever reach the masked-off top of group 0
        for (unsigned i = 0; i < 8; ++i)
            t.shift[8 * e + i] = static_cast<unsigned char>(49 - 7 * i);
    }
    for (unsigned i = 0; i < 64; ++i)
        t.next[i] = static_cast<unsigned char>((i + 1) & 63);
    for (unsigned g = 0; g < 128; ++g)
        t.lead[g] = kIllegalIndex[g] == kLegal ? 0 : leadBase(g);
    return t;
}
constexpr Avx512Tables kAvx512 = makeAvx512Tables();

// The zero-masking forms with every lane selected are the same instructions as the plain ones,
// whose undefined pass-through operand GCC 12 takes for an uninitialised variable.
constexpr __mmask64 kAllBytes = ~__mmask64{0};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i permuteBytes(__m512i index, __m512i table)
{
    return _mm512_maskz_permutexvar_epi8(kAllBytes, index, table);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i multishift(__m512i shifts, __m512i data)
{
    return _mm512_maskz_multishift_epi64_epi8(kAllBytes, shifts, data);
}

// 56 input bytes are 64 groups: one byte permute gathers each 7 bytes into a 64-bit element,
// one multishift cuts the 8 groups out of it, and one two-table permute gives every group its
// lead byte (zero for a legal group). Which illegal groups lead a pair follows from the mask of
// illegal groups with a few scalar operations; the pairs are then blended in.
__attribute__((target("avx512f,avx512bw,avx512vbmi,bmi"))) VectorResult
encodeAvx512(const unsigned char* data, std::size_t length, unsigned char* out, bool pendingIn,
             unsigned pendingGroupIn)
{
    const __m512i spread = _mm512_loadu_si512(kAvx512.spread);
    const __m512i shift = _mm512_loadu_si512(kAvx512.shift);
    const __m512i nextIndex = _mm512_loadu_si512(kAvx512.next);
    const __m512i leadLow = _mm512_loadu_si512(kAvx512.lead);
    const __m512i leadHigh = _mm512_loadu_si512(kAvx512.lead + 64);
    const __m512i m7f = _mm512_set1_epi8(0x7F);
    const __m512i low6 = _mm512_set1_epi8(0x3F);
    const __m512i x80 = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i one = _mm512_set1_epi8(1);
    constexpr std::uint64_t kEven = 0x5555555555555555ull;
    constexpr __mmask64 kInput = 0x00FFFFFFFFFFFFFFull; // 56 bytes

    VectorResult r;
    r.pendingGroup = pendingGroupIn;
    unsigned char* o = out + (pendingIn ? 1 : 0); // where group 0 of the next block goes
    bool carry = pendingIn;                         // group 0 follows a held-back illegal group
    unsigned carryLead = pendingIn ? leadBase(pendingGroupIn) : 0;
    std::size_t pos = 0;
    while (length - pos >= 56) {
        const __m512i in = _mm512_maskz_loadu_epi8(kInput, data + pos);
        const __m512i g = _mm512_and_si512(multishift(shift, permuteBytes(spread, in)), m7f);
        const __m512i lead = _mm512_permutex2var_epi8(leadLow, g, leadHigh);
        std::uint64_t illegal = _mm512_test_epi8_mask(lead, lead);
        if (carry)
            illegal &= ~1ull; // group 0 is a follower, legal or not

        __m512i result = g;
        std::uint64_t leads = 0;
        if (illegal | carry) {
            // Along a run of illegal groups leads alternate from its start: the even positions
            // of a run that starts at an even one, the odd positions of one that starts at an
            // odd one. Adding the even starts clears exactly the runs that begin there.
            const std::uint64_t starts = illegal & ~(illegal << 1);
            const std::uint64_t evenRuns = illegal & ~(illegal + (starts & kEven));
            leads = (evenRuns & kEven) | (illegal & ~evenRuns & ~kEven);
            const std::uint64_t follows = (leads << 1) | (carry ? 1u : 0u);
            const __m512i next = permuteBytes(nextIndex, g);
            const __m512i leadBytes = _mm512_or_si512(lead, _mm512_and_si512(_mm512_srli_epi16(next, 6), one));
            const __m512i followers = _mm512_or_si512(_mm512_and_si512(g, low6), x80);
            result = _mm512_mask_blend_epi8(follows, result, followers);
            result = _mm512_mask_blend_epi8(leads, result, leadBytes);
        }
        _mm512_storeu_si512(o, result);
        if (carry) {
            const unsigned first = static_cast<unsigned>(_mm_cvtsi128_si32(_mm512_maskz_extracti32x4_epi32(0xF, g, 0))) & 0x7F;
            o[-1] = static_cast<unsigned char>(carryLead | ((first >> 6) & 1));
        }
        carry = (leads >> 63) != 0;
        if (carry) {
            r.pendingGroup = static_cast<unsigned>(_mm_extract_epi8(_mm512_maskz_extracti32x4_epi32(0xF, g, 3), 15)) & 0x7F;
            carryLead = leadBase(r.pendingGroup);
        }
        o += 64;
        pos += 56;
    }
    r.consumed = pos;
    r.pending = carry;
    r.out = carry ? o - 1 : o; // a held-back group's byte is rewritten with its follower
    return r;
}

#endif

} // namespace

std::size_t Base122::Stream::encode(const unsigned char* data, std::size_t length, unsigned char* out)
{
    std::size_t done = 0;
    unsigned char* at = out;
    bool pending = pending_;
    unsigned group = pendingGroup_;
#ifdef QV_BASE122_VECTOR
    if (level_ != SimdLevel::Plain) {
        const VectorResult r = level_ == SimdLevel::Avx512Vbmi ? encodeAvx512(data, length, out, pending, group)
                                                               : encodeAvx2(data, length, out, pending, group);
        done = r.consumed;
        at = r.out;
        pending = r.pending;
        group = r.pendingGroup;
    }
#endif
    ScalarEncoder scalar(at, pending, group);
    scalar.bytes(data + done, length - done);
    scalar.endBits(); // only the last piece can end inside a group
    pending_ = scalar.pending();
    pendingGroup_ = scalar.pendingGroup();
    return static_cast<std::size_t>(scalar.out() - out);
}

std::size_t Base122::Stream::finish(unsigned char* out)
{
    ScalarEncoder scalar(out, pending_, pendingGroup_);
    scalar.endPending();
    pending_ = false;
    return static_cast<std::size_t>(scalar.out() - out);
}

std::int64_t Base122::encodeFileWith(SimdLevel level, const unsigned char* data, std::int64_t length,
                                     unsigned char* out)
{
    if (length <= 0)
        return 0;
    Stream stream(level);
    std::size_t written = stream.encode(data, static_cast<std::size_t>(length), out);
    written += stream.finish(out + written);
    return static_cast<std::int64_t>(written);
}

std::int64_t Base122::encodeFile(const unsigned char* data, std::int64_t length, unsigned char* out)
{
    return encodeFileWith(simdLevel(), data, length, out);
}

std::int64_t Base122::encodeFileScalar(const unsigned char* data, std::int64_t length, unsigned char* out)
{
    return encodeFileWith(SimdLevel::Plain, data, length, out);
}
