#include "Base64.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QV_BASE64_VECTOR 1
#endif

const char kBase64Alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

// Whole groups of three from `i`, then the padded rest.
void encodePlain(const unsigned char* data, std::uint64_t i, std::uint64_t length, char* out)
{
    for (; i + 3 <= length; i += 3) {
        const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        out[0] = kBase64Alphabet[v >> 18];
        out[1] = kBase64Alphabet[(v >> 12) & 63];
        out[2] = kBase64Alphabet[(v >> 6) & 63];
        out[3] = kBase64Alphabet[v & 63];
        out += 4;
    }
    const std::uint64_t rest = length - i;
    if (rest > 0) {
        const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (rest == 2 ? std::uint32_t{data[i + 1]} << 8 : 0);
        out[0] = kBase64Alphabet[v >> 18];
        out[1] = kBase64Alphabet[(v >> 12) & 63];
        out[2] = rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out[3] = '=';
    }
}

#ifdef QV_BASE64_VECTOR

// 24 input bytes to 32 characters per step (12 to 16 in each 128-bit lane). Each 32-bit
// element gets the bytes b1 b0 b2 b1 of its group, so that its low half holds b0 b1 and its
// high half b1 b2 (most significant byte first); a multiply-high moves the first and third
// six-bit fields down to their bytes, a multiply-low moves the second and fourth up to theirs.
// The values 0..63 become characters by adding an offset picked by their range.
__attribute__((target("avx2"))) std::uint64_t encodeAvx2(const unsigned char* data, std::uint64_t length, char* out)
{
    const __m256i gather = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,
                                            1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i fields13 = _mm256_set1_epi32(0x0FC0FC00);
    const __m256i shift13 = _mm256_set1_epi32(0x04000040);
    const __m256i fields24 = _mm256_set1_epi32(0x003F03F0);
    const __m256i shift24 = _mm256_set1_epi32(0x01000010);
    // Offset by range: index 0 for 26..51 ('a' - 26), 1..10 for 52..61 ('0' - 52),
    // 11 for 62 ('+'), 12 for 63 ('/'), 13 for 0..25 ('A').
    const __m256i offsets = _mm256_setr_epi8(71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0,
                                             71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0);
    const __m256i fiftyOne = _mm256_set1_epi8(51);
    const __m256i twentySix = _mm256_set1_epi8(26);
    const __m256i thirteen = _mm256_set1_epi8(13);

    std::uint64_t i = 0;
    for (; length - i >= 28; i += 24) { // the second lane's load reads 16 bytes from +12
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 12));
        const __m256i in = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), gather);
        const __m256i a = _mm256_mulhi_epu16(_mm256_and_si256(in, fields13), shift13);
        const __m256i b = _mm256_mullo_epi16(_mm256_and_si256(in, fields24), shift24);
        const __m256i values = _mm256_or_si256(a, b);
        const __m256i range = _mm256_or_si256(_mm256_subs_epu8(values, fiftyOne),
                                              _mm256_and_si256(_mm256_cmpgt_epi8(twentySix, values), thirteen));
        const __m256i text = _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, range));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), text);
        out += 32;
    }
    return i;
}

// 48 input bytes to 64 characters per step: one byte permute puts two groups into each 64-bit
// element (b2 b1 b0 of each, least significant first), one multishift cuts the four six-bit
// fields of each group out, and one byte permute of the alphabet (which reads only the low six
// bits of each index) turns them into characters.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::uint64_t encodeAvx512(const unsigned char* data,
                                                                                std::uint64_t length, char* out)
{
    alignas(64) static constexpr unsigned char kGather[64] = {
        2, 1, 0, 0, 5, 4, 3, 3, 8, 7, 6, 6, 11, 10, 9, 9, 14, 13, 12, 12, 17, 16, 15, 15,
        20, 19, 18, 18, 23, 22, 21, 21, 26, 25, 24, 24, 29, 28, 27, 27, 32, 31, 30, 30, 35, 34, 33, 33,
        38, 37, 36, 36, 41, 40, 39, 39, 44, 43, 42, 42, 47, 46, 45, 45};
    alignas(64) static constexpr unsigned char kFields[64] = {
        18, 12, 6, 0, 50, 44, 38, 32, 18, 12, 6, 0, 50, 44, 38, 32, 18, 12, 6, 0, 50, 44, 38, 32,
        18, 12, 6, 0, 50, 44, 38, 32, 18, 12, 6, 0, 50, 44, 38, 32, 18, 12, 6, 0, 50, 44, 38, 32,
        18, 12, 6, 0, 50, 44, 38, 32, 18, 12, 6, 0, 50, 44, 38, 32};
    const __m512i gather = _mm512_load_si512(kGather);
    const __m512i fields = _mm512_load_si512(kFields);
    const __m512i alphabet = _mm512_loadu_si512(kBase64Alphabet);
    constexpr __mmask64 kInput = 0x0000FFFFFFFFFFFFull; // 48 bytes
    constexpr __mmask64 kAll = ~__mmask64{0};

    std::uint64_t i = 0;
    for (; length - i >= 48; i += 48) {
        const __m512i in = _mm512_maskz_loadu_epi8(kInput, data + i);
        // (The zero-masking forms with every lane selected are the plain instructions, without
        // the undefined pass-through operand that GCC 12 takes for an uninitialised variable.)
        const __m512i values = _mm512_maskz_multishift_epi64_epi8(kAll, fields, _mm512_maskz_permutexvar_epi8(kAll, gather, in));
        _mm512_storeu_si512(out, _mm512_maskz_permutexvar_epi8(kAll, values, alphabet));
        out += 64;
    }
    return i;
}

#endif

} // namespace

bool Base64::EncodeWith(SimdLevel level, const unsigned char* data, std::uint64_t length, char* out,
                        std::uint64_t capacity)
{
    if (capacity < encodedLength(length))
        return false;
    std::uint64_t done = 0;
#ifdef QV_BASE64_VECTOR
    if (level == SimdLevel::Avx512Vbmi)
        done = encodeAvx512(data, length, out);
    else if (level == SimdLevel::Avx2)
        done = encodeAvx2(data, length, out);
#else
    (void)level;
#endif
    encodePlain(data, done, length, out + done / 3 * 4);
    return true;
}

bool Base64::Encode(const unsigned char* data, std::uint64_t length, char* out, std::uint64_t capacity)
{
    return EncodeWith(simdLevel(), data, length, out, capacity);
}
