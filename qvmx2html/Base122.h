#pragma once

#include "SimdLevel.h"

#include <cstddef>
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

    /// encodeFile without the vector paths, whatever the processor offers: the same output,
    /// so that tests and fuzzing can hold the paths against each other.
    static std::int64_t encodeFileScalar(const unsigned char* data, std::int64_t length, unsigned char* out);

    /// encodeFile through the given instruction set (at most simdLevel()).
    static std::int64_t encodeFileWith(SimdLevel level, const unsigned char* data, std::int64_t length,
                                       unsigned char* out);

    /// One input encoded in pieces, as it is read: the bytes written for all pieces together
    /// are exactly what encodeFile writes for the whole input. Every piece but the last must
    /// be a multiple of 7 bytes long (whole groups). An illegal group at the end of a piece is
    /// held back until the next group, which decides its two bytes, is known.
    class Stream {
    public:
        explicit Stream(SimdLevel level = simdLevel()) : level_(level) {}

        /// Most bytes one call of encode writes for `length` input bytes.
        static std::size_t maxPieceLength(std::size_t length) { return (length * 8 + 6) / 7 + 1; }

        /// Encodes the next `length` bytes into `out` (maxPieceLength(length) bytes of room);
        /// returns the number of bytes written.
        std::size_t encode(const unsigned char* data, std::size_t length, unsigned char* out);
        /// Ends the input: writes a group still held back (at most 2 bytes), returns the count.
        /// The stream is then ready for a new input.
        std::size_t finish(unsigned char* out);

    private:
        SimdLevel level_;
        bool pending_ = false;      // an illegal group waits for its follower
        unsigned pendingGroup_ = 0; // that group
    };
};
