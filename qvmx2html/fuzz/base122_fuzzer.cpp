// Fuzz entry for the Base-122 encoder: the vector and the scalar path write the same bytes,
// within maxEncodedLength, never a byte the page's script string cannot hold; the independent
// test decoder gives the input back; encoding in place (input at the end of the output buffer)
// changes nothing; and the data block built from the text keeps it intact.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Base122Decoder.h"
#include "Base122.h"
#include "PayloadChecks.h"

namespace {

using qv_fuzz::require;

std::string encode(const std::uint8_t* data, std::size_t size, bool scalarOnly)
{
    const auto length = static_cast<std::int64_t>(size);
    std::string text(Base122::maxEncodedLength(size), '\0');
    auto* out = reinterpret_cast<unsigned char*>(text.data());
    const std::int64_t written =
        scalarOnly ? Base122::encodeFileScalar(data, length, out) : Base122::encodeFile(data, length, out);
    require(written >= 0 && static_cast<std::uint64_t>(written) <= text.size());
    text.resize(static_cast<std::size_t>(written));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = encode(data, size, false);
    require(encode(data, size, true) == text);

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

    qv_fuzz::checkDataBlock(text);
    return 0;
}
