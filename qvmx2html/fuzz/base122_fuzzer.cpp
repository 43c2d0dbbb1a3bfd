// Fuzz entry for the Base-122 encoder: every vector path this processor offers writes what the
// plain path writes, within maxEncodedLength, never a byte the page's script string cannot
// hold; the independent test decoder gives the input back; encoding in place (input at the end
// of the output buffer) or in pieces changes nothing; and the data block written from the
// input holds the text intact.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Base122Decoder.h"
#include "Base122.h"
#include "PayloadChecks.h"

namespace {

using qv_fuzz::require;

std::string encode(const std::uint8_t* data, std::size_t size, SimdLevel level)
{
    const auto length = static_cast<std::int64_t>(size);
    std::string text(Base122::maxEncodedLength(size), '\0');
    auto* out = reinterpret_cast<unsigned char*>(text.data());
    const std::int64_t written = Base122::encodeFileWith(level, data, length, out);
    require(written >= 0 && static_cast<std::uint64_t>(written) <= text.size());
    text.resize(static_cast<std::size_t>(written));
    return text;
}

// Pieces of 7 * (1 + the piece's first byte % 16) bytes, the last one what is left.
std::string encodeInPieces(const std::uint8_t* data, std::size_t size)
{
    Base122::Stream stream;
    std::string text;
    for (std::size_t at = 0; at < size;) {
        const std::size_t length = std::min<std::size_t>(size - at, 7 * (1 + data[at] % 16u));
        std::string out(Base122::Stream::maxPieceLength(length), '\0');
        out.resize(stream.encode(data + at, length, reinterpret_cast<unsigned char*>(out.data())));
        text += out;
        at += length;
    }
    std::string end(2, '\0');
    end.resize(stream.finish(reinterpret_cast<unsigned char*>(end.data())));
    return text + end;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = encode(data, size, SimdLevel::Plain);
    for (const SimdLevel level : {SimdLevel::Avx2, SimdLevel::Avx512Vbmi})
        if (level <= simdLevel())
            require(encode(data, size, level) == text);
    require(encodeInPieces(data, size) == text);

    for (const char c : text)
        require(c != '\0' && c != '\n' && c != '\r' && c != '"' && c != '&' && c != '\\');
    const auto back = testing_base122::decode(text);
    require(back && back->size() == size && (size == 0 || std::memcmp(back->data(), data, size) == 0));

    // In place: the input sits at the end of a buffer 64 bytes beyond the bound.
    std::vector<unsigned char> shared(Base122::maxEncodedLength(size) + 64);
    unsigned char* input = shared.data() + shared.size() - size;
    if (size > 0)
        std::memcpy(input, data, size);
    const std::int64_t written = Base122::encodeFile(input, static_cast<std::int64_t>(size), shared.data());
    require(written == static_cast<std::int64_t>(text.size()));
    require(std::memcmp(shared.data(), text.data(), text.size()) == 0);

    qv_fuzz::checkDataBlock(data, size, false, text);
    return 0;
}
