#pragma once

// The model payload of the page: the model cut into chunks, each encoded as text, the data
// block (the chunks as a script array) and the encoding block (which encoder was used).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// Encoder: 0 selects Base64, 1 (the default) Base-122.
extern std::int32_t e_flag;
/// Number of chunks the model is cut into when positive (default 1: the whole model at once).
extern std::int32_t iNoofChunk;
/// Bytes per chunk; recomputed from iNoofChunk when that is positive (default 20 MiB).
extern std::uint64_t chunkSize;

struct EncodedModel {
    std::vector<std::string> chunks; ///< encoded text of consecutive slices, in file order
    std::string encodingBlock;       ///< "<script> var encoding = 0|1;</script>"
};

/// Cuts `total` bytes into chunks, encodes each with the encoder e_flag selects and builds the
/// encoding block. Throws std::bad_alloc when memory runs out.
EncodedModel encodeModel(const unsigned char* data, std::uint64_t total);

/// The same for a model of `total` bytes that `read` puts into the buffer it is handed (it
/// throws when it cannot). With a single chunk the model is read into the chunk's own buffer
/// and encoded in place; with several it gets a buffer of its own, released before returning.
EncodedModel encodeModel(std::uint64_t total, const std::function<void(unsigned char*)>& read);

/// "<script> var data = [" + the quoted chunks joined by "," + "];</script>", consuming the
/// chunks (each is released once it is in the block). A "<" that would start "</script",
/// "<script" (any case) or "<!--" inside a chunk is written as the script escape "\x3C", so
/// model bytes can never end the script element or open markup; the string value the page's
/// script reads is unchanged. The chunks are encoder output, which never holds a backslash.
std::string buildDataBlock(std::vector<std::string>&& chunks);
