// Fuzz entry for the Base64 encoder: every path this processor offers writes the same text;
// the text has the predicted length, only alphabet
// characters and final padding, decodes to the input, comes out the same when encoded in place
// (input at the end of the output buffer), and a buffer one byte short is refused untouched.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Base64.h"
#include "PayloadChecks.h"

namespace {

using qv_fuzz::require;

int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Strict RFC 4648 decoding: whole quartets, padding only at the very end, zero spare bits.
std::optional<std::vector<unsigned char>> decode(const std::string& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<unsigned char> bytes;
    for (std::size_t q = 0; q < text.size(); q += 4) {
        const bool last = q + 4 == text.size();
        const int pad = text[q + 3] != '=' ? 0 : text[q + 2] != '=' ? 1 : 2;
        if (pad > 0 && !last)
            return std::nullopt;
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            // cppcheck-suppress knownConditionTrueFalse ; true for the padding of the last quartet
            const int s = k >= 4 - pad ? 0 : sextet(text[q + static_cast<std::size_t>(k)]);
            if (s < 0)
                return std::nullopt;
            v = (v << 6) | static_cast<std::uint32_t>(s);
        }
        if ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0))
            return std::nullopt;
        bytes.push_back(static_cast<unsigned char>(v >> 16));
        if (pad < 2)
            bytes.push_back(static_cast<unsigned char>(v >> 8));
        if (pad < 1)
            bytes.push_back(static_cast<unsigned char>(v));
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint64_t length = Base64::encodedLength(size);
    require(length == (size + 2) / 3 * 4);

    std::string text(length, '\0');
    require(Base64::EncodeWith(SimdLevel::Plain, data, size, text.data(), length));
    for (const SimdLevel level : {SimdLevel::Avx2, SimdLevel::Avx512Vbmi}) {
        if (level > simdLevel())
            continue;
        std::string vector(length, '\0');
        require(Base64::EncodeWith(level, data, size, vector.data(), length) && vector == text);
    }
    const auto back = decode(text);
    require(back && back->size() == size && (size == 0 || std::memcmp(back->data(), data, size) == 0));

    // In place: the input sits at the end of a buffer 64 bytes longer than the text.
    std::vector<char> shared(length + 64);
    if (size > 0)
        std::memcpy(shared.data() + shared.size() - size, data, size);
    require(Base64::Encode(reinterpret_cast<const unsigned char*>(shared.data() + shared.size() - size), size,
                           shared.data(), shared.size()));
    require(std::string(shared.data(), length) == text);

    if (length > 0) {
        std::string small(length, '#');
        require(!Base64::Encode(data, size, small.data(), length - 1));
        require(small == std::string(length, '#'));
    }

    qv_fuzz::checkDataBlock(data, size, true, text);
    return 0;
}
