#pragma once

// The model payload of the page: the model cut into chunks, each encoded as text, the data
// block (the chunks as a script array) and the encoding block (which encoder was used). The
// data block is written while the model is read, block by block; nothing holds the model or
// its text whole.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace QV::Template {
class Output;
}

/// Encoder: 0 selects Base64, 1 (the default) Base-122.
extern std::int32_t e_flag;
/// Number of chunks the model is cut into when positive (default 1: the whole model at once).
extern std::int32_t iNoofChunk;
/// Bytes per chunk when iNoofChunk is 0 or less (default 20 MiB).
extern std::uint64_t chunkSize;

/// The payload settings of one run, read once from the three globals above.
struct PayloadSettings {
    bool base64 = false;                ///< e_flag 0; any other value selects Base-122
    std::int32_t chunkCount = 1;        ///< iNoofChunk
    std::uint64_t chunkSize = 20971520; ///< chunkSize

    static PayloadSettings fromGlobals();

    /// Bytes per chunk of a model of `total` bytes: total / chunkCount + 1 when chunkCount is
    /// positive (so one chunk holds the whole model by default), else chunkSize; a chunk size
    /// of zero would never advance and stands for the whole model.
    std::uint64_t chunkLength(std::uint64_t total) const;
};

/// "<script> var encoding = " + "0" (Base64) or "1" (Base-122) + ";</script>".
std::string encodingBlock(const PayloadSettings& settings);

/// The model's bytes, read in order.
class ModelSource {
public:
    virtual ~ModelSource() = default;
    virtual std::uint64_t size() const = 0;
    /// Starts again at the first byte.
    virtual void rewind() = 0;
    /// Reads the next `length` bytes into `out`; throws when it cannot.
    virtual void read(unsigned char* out, std::size_t length) = 0;
};

/// What went wrong on the model's side while the data block was written: reading it, or
/// memory for encoding it. Its text is the original failure's.
class ModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Model bytes read and encoded at a time: whole groups of both encoders (7 and 3 bytes) and
/// of their vector steps (56, 48, 28 and 24 bytes).
inline constexpr std::size_t kModelBlock = 336 * 768;

/// Writes the data block of the model to `output` while reading the model from its first byte:
/// "<script> var data = [", the chunks in order, each in double quotes and separated by
/// commas, then "];</script>". Chunk texts are encoder output with every "<" that would start
/// "</script", "<script" (any letter case) or "<!--" written as the script escape "\x3C", so
/// model bytes can never end the script element or open markup (the string the page's script
/// reads is unchanged). A model larger than one block is read and encoded on a second thread
/// while this one writes. A failure on the model's side throws ModelError; one of `output`
/// passes through as it is (reading stops).
void writeDataBlock(ModelSource& model, const PayloadSettings& settings, QV::Template::Output& output);
