#pragma once

#include <cstdint>

/// Base-122: 7 bits per output byte where it can, valid UTF-8, and never a byte that would
/// break a double-quoted script string (NUL, line feed, carriage return, '"', '&', '\').
class Base122 {
public:
    /// The most bytes `length` input bytes can encode to: one per 7-bit group, plus one when
    /// the last group is illegal (the shortened ending takes two bytes for it).
    static std::uint64_t maxEncodedLength(std::uint64_t length) { return (length * 8 + 6) / 7 + 1; }

    /// Encodes `length` bytes into `out`, which must hold maxEncodedLength(length) bytes.
    /// Returns the number of bytes written; the output is not terminated. Each input byte is
    /// read before the output reaches it, so `out` may be the start of a buffer that holds the
    /// input at its end, given 64 bytes beyond maxEncodedLength(length).
    static std::int64_t encodeFile(const unsigned char* data, std::int64_t length, unsigned char* out);

    /// encodeFile without the vector path, whatever the processor offers: the same output,
    /// so that tests and fuzzing on an AVX2 machine can hold the two against each other.
    static std::int64_t encodeFileScalar(const unsigned char* data, std::int64_t length, unsigned char* out);
};
