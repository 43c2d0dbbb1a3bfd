#pragma once

// The data block in pieces, one model block at a time: its framing (the script element, the
// quotes and commas around the chunks), the chunks' text from the encoder, and the escapes
// that keep that text inside the script element. Which bytes form a chunk is the business of
// PayloadSettings::chunkLength; this puts them in their frame.

#include "Base122.h"
#include "Payload.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

inline constexpr std::string_view kDataHead = "<script> var data = [";
inline constexpr std::string_view kDataTail = "];</script>";
inline constexpr std::string_view kEscapedLess = "\\x3C";

class DataBlockEncoder {
public:
    DataBlockEncoder(ModelSource& model, const PayloadSettings& settings);

    /// Room one piece may need.
    std::size_t maxPiece() const noexcept { return maxPiece_; }

    /// Reads the next model block (if any is left) and writes the next piece of the data block
    /// to `out`, which has room for maxPiece() bytes. Returns the piece's length; 0 once the
    /// whole block has been written. Throws what reading the model throws.
    std::size_t next(char* out);

private:
    std::size_t encodeBlock(std::size_t length, bool chunkEnds, char* out);

    ModelSource& model_;
    bool base64_;
    std::uint64_t total_;
    std::uint64_t chunkLength_;
    std::uint64_t offset_ = 0;   // model bytes read so far
    std::uint64_t chunkEnd_ = 0; // where the open chunk ends
    bool started_ = false;
    bool inChunk_ = false;
    bool done_ = false;
    Base122::Stream base122_;
    std::unique_ptr<unsigned char[]> block_;
    // The last bytes of a chunk's text so far wait for the next piece, which decides whether
    // a "<" among them starts a markup break.
    char held_[8] = {};
    std::size_t heldLength_ = 0;
    std::vector<std::size_t> breaks_;
    std::size_t maxPiece_;
};

/// Positions of the "<" that start "</script", "<script" (any letter case) or "<!--" in
/// text[0, scanEnd), looking no further than text[length - 1]; appended to `at` in order.
void findMarkupBreaks(const char* text, std::size_t length, std::size_t scanEnd, std::vector<std::size_t>& at);
