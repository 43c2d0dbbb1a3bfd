#include "Base122.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QV_BASE122_AVX2 1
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

// The two bytes that carry an illegal group (table index k) together with the next group h.
inline void writePair(unsigned char* out, unsigned k, unsigned h)
{
    out[0] = static_cast<unsigned char>(0xC2 | (k << 2) | ((h >> 6) & 1));
    out[1] = static_cast<unsigned char>(0x80 | (h & 0x3F));
}

// Group-by-group encoder; also finishes what the vector loop leaves over. Output byte i stands
// for group i in both (an illegal group and its follower take exactly two bytes), which is
// what lets the vector loop write groups first and patch the pairs afterwards.
class ScalarEncoder {
public:
    explicit ScalarEncoder(unsigned char* out) : out_(out) {}

    /// Continue with a pending illegal group (its byte not yet written) from the vector loop.
    void setPending(unsigned group) { pending_ = true; pendingGroup_ = group; }

    void bytes(const unsigned char* data, std::int64_t length)
    {
        for (std::int64_t i = 0; i < length; ++i) {
            acc_ = (acc_ << 8) | data[i];
            bits_ += 8;
            while (bits_ >= 7) {
                bits_ -= 7;
                group(static_cast<unsigned>(acc_ >> bits_) & 0x7F);
            }
        }
    }

    unsigned char* finish()
    {
        if (bits_ > 0) {
            group(static_cast<unsigned>(acc_ << (7 - bits_)) & 0x7F);
            bits_ = 0;
        }
        if (pending_) {
            // The last group is illegal: index field 7 marks this shortened ending.
            out_[0] = static_cast<unsigned char>(0xDE | ((pendingGroup_ >> 6) & 1));
            out_[1] = static_cast<unsigned char>(0x80 | (pendingGroup_ & 0x3F));
            out_ += 2;
            pending_ = false;
        }
        return out_;
    }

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
    std::uint64_t acc_ = 0;
    int bits_ = 0;
    bool pending_ = false;
    unsigned pendingGroup_ = 0;
};

#ifdef QV_BASE122_AVX2

struct VectorResult {
    std::int64_t consumed = 0;   // input bytes done, a multiple of 28
    unsigned char* out = nullptr; // where the next group's byte goes
    bool pending = false;         // the group before `out` is an illegal one still unpaired
    unsigned pendingGroup = 0;
};

// 28 input bytes (224 bits) are 32 groups: spread them to one byte each, find the illegal
// ones with byte compares, store, then patch the rare illegal/follower pairs in place.
__attribute__((target("avx2,bmi"))) VectorResult encodeAvx2(const unsigned char* data,
                                                            std::int64_t length, unsigned char* out)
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
    const __m256i leadBase = _mm256_set1_epi8(static_cast<char>(0xC2));
    const __m256i followerBase = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i low6 = _mm256_set1_epi8(0x3F);

    VectorResult r;
    r.out = out;
    std::int64_t pos = 0;
    bool carry = false;      // group 0 of this block follows an illegal group of the last one
    unsigned carryIndex = 0; // that group's table index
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
            __m256i out = g;
            if (illegal) {
                const __m256i next = _mm256_alignr_epi8(_mm256_permute2x128_si256(g, g, 0x81), g, 1);
                const __m256i follows = _mm256_alignr_epi8(bad, _mm256_permute2x128_si256(bad, bad, 0x08), 15);
                const __m256i index = _mm256_or_si256(
                    _mm256_or_si256(_mm256_and_si256(eq1, one), _mm256_and_si256(eq2, two)),
                    _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(eq3, three), _mm256_and_si256(eq4, four)),
                                    _mm256_and_si256(eq5, five)));
                const __m256i lead = _mm256_or_si256(
                    _mm256_or_si256(leadBase, _mm256_slli_epi16(index, 2)),
                    _mm256_and_si256(_mm256_srli_epi16(next, 6), one));
                const __m256i follower = _mm256_or_si256(followerBase, _mm256_and_si256(g, low6));
                out = _mm256_blendv_epi8(_mm256_blendv_epi8(out, lead, bad), follower, follows);
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(block), out);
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

bool haveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
    return have;
}

#endif

} // namespace

std::int64_t Base122::encodeFile(const unsigned char* data, std::int64_t length, unsigned char* out)
{
    if (length <= 0)
        return 0;
    std::int64_t done = 0;
    ScalarEncoder scalar(out);
#ifdef QV_BASE122_AVX2
    if (haveAvx2()) {
        const VectorResult r = encodeAvx2(data, length, out);
        done = r.consumed;
        scalar = ScalarEncoder(r.out);
        if (r.pending)
            scalar.setPending(r.pendingGroup);
    }
#endif
    scalar.bytes(data + done, length - done);
    return scalar.finish() - out;
}

std::int64_t Base122::encodeFileScalar(const unsigned char* data, std::int64_t length, unsigned char* out)
{
    if (length <= 0)
        return 0;
    ScalarEncoder scalar(out);
    scalar.bytes(data, length);
    return scalar.finish() - out;
}
