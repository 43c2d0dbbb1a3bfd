#pragma once

#include "SimdLevel.h"

#include <cstdint>

/// The 64 characters of the standard Base64 alphabet (RFC 4648, section 4).
extern const char kBase64Alphabet[65];

class Base64 {
public:
    /// Characters that `length` bytes encode to: 4 for every started group of 3.
    static std::uint64_t encodedLength(std::uint64_t length) { return (length + 2) / 3 * 4; }

    /// Standard Base64 with padding and no line breaks. Writes exactly encodedLength(length)
    /// characters and returns true; returns false and writes nothing when `capacity` is smaller.
    /// `out` may be the start of a buffer that holds the input at its end, given 64 bytes
    /// beyond encodedLength(length): each group is read before the output reaches it.
    /// An input cut into pieces of a multiple of 3 bytes (but the last) encodes piece by piece
    /// to the same text as a whole.
    static bool Encode(const unsigned char* data, std::uint64_t length, char* out, std::uint64_t capacity);

    /// Encode through the given instruction set (at most simdLevel()).
    static bool EncodeWith(SimdLevel level, const unsigned char* data, std::uint64_t length, char* out,
                           std::uint64_t capacity);
};
