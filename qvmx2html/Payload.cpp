#include "Payload.h"

#include "Base122.h"
#include "Base64.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

std::int32_t e_flag = 1;
std::int32_t iNoofChunk = 1;
std::uint64_t chunkSize = 20971520;

namespace {

constexpr std::string_view kDataHead = "<script> var data = [";
constexpr std::string_view kDataTail = "];</script>";
constexpr std::string_view kEscapedLess = "\\x3C";
// Room kept behind each encoded chunk so that a single chunk becomes the data block in place:
// the block's framing plus a few escapes. Capacity that is never written costs no memory.
constexpr std::size_t kInPlaceEscapes = 4096;
constexpr std::size_t kChunkSlack =
    kDataHead.size() + kDataTail.size() + 2 + kInPlaceEscapes * (kEscapedLess.size() - 1);

// Room an in-place encoding needs beyond the encoded length: the input sits at the end of the
// buffer and the output, growing from its start, must stay behind the input still to be read
// (the vector loop reads 30 bytes ahead and writes 32 at a time).
constexpr std::uint64_t kInPlaceMargin = 64;

std::uint64_t encodedBound(std::uint64_t length)
{
    return e_flag == 0 ? Base64::encodedLength(length) : Base122::maxEncodedLength(length);
}

// Encodes `length` bytes at `data` to `out`; `out` may be the start of the buffer whose last
// `length` bytes are `data` when it holds encodedBound(length) + kInPlaceMargin bytes.
std::uint64_t encodeTo(const unsigned char* data, std::uint64_t length, unsigned char* out)
{
    if (e_flag == 0) {
        const std::uint64_t size = Base64::encodedLength(length);
        Base64::Encode(data, length, reinterpret_cast<char*>(out), size);
        return size;
    }
    return static_cast<std::uint64_t>(Base122::encodeFile(data, static_cast<std::int64_t>(length), out));
}

// A chunk's text buffer of `size` bytes; `slack` more are reserved, never written, so that a
// single chunk can grow into the data block.
std::string chunkText(std::uint64_t size, std::size_t slack)
{
    std::string text;
    text.reserve(size + slack);
    text.resize(size);
    return text;
}

std::string encodeChunk(const unsigned char* data, std::uint64_t length, std::size_t slack)
{
    std::string text = chunkText(encodedBound(length), slack);
    text.resize(encodeTo(data, length, reinterpret_cast<unsigned char*>(text.data())));
    return text;
}

bool matchesNoCase(const char* p, const char* end, std::string_view lowerWord)
{
    if (static_cast<std::size_t>(end - p) < lowerWord.size())
        return false;
    for (std::size_t i = 0; i < lowerWord.size(); ++i) {
        const char c = p[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != lowerWord[i])
            return false;
    }
    return true;
}

// Does the "<" at p start "</script", "<script" or "<!--"?
bool startsMarkupBreak(const char* p, const char* end)
{
    return matchesNoCase(p + 1, end, "/script") || matchesNoCase(p + 1, end, "script") ||
           matchesNoCase(p + 1, end, "!--");
}

// Marks the break whose "<" is at `at`, if it is one.
inline std::size_t markIfBreak(char* begin, char* end, std::size_t at)
{
    if (begin[at] == '<' && startsMarkupBreak(begin + at, end)) {
        begin[at] = '\\';
        return 1;
    }
    return 0;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Screens 32 positions at a time for a "<" followed by "/", "!" or an "s" of either case;
// in random text about one position in four thousand passes, and only those are examined.
__attribute__((target("avx2"))) std::size_t markAvx2(char* begin, char* end, std::size_t& i)
{
    const std::size_t n = static_cast<std::size_t>(end - begin);
    const __m256i less = _mm256_set1_epi8('<');
    const __m256i lowerBit = _mm256_set1_epi8(0x20);
    const __m256i s = _mm256_set1_epi8('s'), slash = _mm256_set1_epi8('/'), bang = _mm256_set1_epi8('!');
    std::size_t marked = 0;
    for (; i + 33 <= n; i += 32) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + i));
        const __m256i next = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + i + 1)), lowerBit);
        const __m256i follows = _mm256_or_si256(_mm256_cmpeq_epi8(next, s),
                                                _mm256_or_si256(_mm256_cmpeq_epi8(next, slash), _mm256_cmpeq_epi8(next, bang)));
        auto hits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(here, less), follows)));
        while (hits) {
            marked += markIfBreak(begin, end, i + static_cast<std::size_t>(__builtin_ctz(hits)));
            hits &= hits - 1;
        }
    }
    return marked;
}
#endif

// Replaces each "<" that starts a markup break by a backslash, which neither encoder ever
// writes, and returns how many it replaced. The copy passes expand each backslash to "\x3C".
std::size_t markMarkupBreaks(std::string& text)
{
    char* const begin = text.data();
    char* const end = begin + text.size();
    std::size_t marked = 0;
    std::size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx2"))
        marked += markAvx2(begin, end, i);
#endif
    // The rest (or everything): jump from "<" to "<".
    while (i < text.size()) {
        const void* found = std::memchr(begin + i, '<', text.size() - i);
        if (!found)
            break;
        i = static_cast<std::size_t>(static_cast<const char*>(found) - begin);
        marked += markIfBreak(begin, end, i);
        ++i;
    }
    return marked;
}

// Appends a marked chunk, expanding each mark to the escape.
void appendEscaped(std::string& block, std::string_view chunk)
{
    std::size_t from = 0;
    for (std::size_t at; (at = chunk.find('\\', from)) != std::string_view::npos; from = at + 1) {
        block.append(chunk.substr(from, at - from));
        block.append(kEscapedLess);
    }
    block.append(chunk.substr(from));
}

// Turns the only chunk into the data block inside its own buffer: moves the text back from
// its end (each byte's destination is at or after its source), expanding marks on the way.
std::string frameInPlace(std::string&& chunk, std::size_t marks)
{
    const std::size_t textSize = chunk.size();
    const std::size_t blockSize = kDataHead.size() + 1 + textSize + marks * (kEscapedLess.size() - 1) + 1 + kDataTail.size();
    std::string block = std::move(chunk);
    block.resize(blockSize);
    char* const data = block.data();

    char* dst = data + blockSize;
    dst -= kDataTail.size();
    std::memcpy(dst, kDataTail.data(), kDataTail.size());
    *--dst = '"';
    std::size_t end = textSize;
    while (end > 0) {
        const char* src = data;
        const void* mark = marks ? memrchr(src, '\\', end) : nullptr;
        const std::size_t start =
            mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - src) + 1 : 0;
        dst -= end - start;
        std::memmove(dst, src + start, end - start);
        if (!mark)
            break;
        dst -= kEscapedLess.size();
        std::memcpy(dst, kEscapedLess.data(), kEscapedLess.size());
        end = start - 1;
        --marks;
    }
    *--dst = '"';
    dst -= kDataHead.size();
    std::memcpy(dst, kDataHead.data(), kDataHead.size());
    return block;
}

} // namespace

namespace {

std::uint64_t chunkStep(std::uint64_t total)
{
    if (iNoofChunk > 0)
        chunkSize = total / static_cast<std::uint64_t>(iNoofChunk) + 1;
    return chunkSize > 0 ? chunkSize : total; // a zero size would never advance
}

void encodeChunks(const unsigned char* data, std::uint64_t total, std::uint64_t step, EncodedModel& model)
{
    for (std::uint64_t offset = 0; offset < total;) {
        const std::uint64_t length = std::min(step, total - offset);
        // Only a single chunk becomes the data block in place.
        model.chunks.push_back(encodeChunk(data + offset, length, step >= total ? kChunkSlack : 0));
        offset += length;
    }
}

} // namespace

EncodedModel encodeModel(const unsigned char* data, std::uint64_t total)
{
    EncodedModel model;
    const std::uint64_t step = chunkStep(total);
    model.encodingBlock = "<script> var encoding = ";
    encodeChunks(data, total, step, model);
    model.encodingBlock += e_flag == 0 ? "0" : "1";
    model.encodingBlock += ";</script>";
    return model;
}

EncodedModel encodeModel(std::uint64_t total, const std::function<void(unsigned char*)>& read)
{
    EncodedModel model;
    const std::uint64_t step = chunkStep(total);
    model.encodingBlock = "<script> var encoding = ";
    if (total > 0 && step >= total) {
        // One chunk (the default): the model is read into the end of the chunk's own buffer
        // and encoded towards its start, so the model never needs memory of its own.
        const std::uint64_t room = encodedBound(total) + kInPlaceMargin;
        std::string text = chunkText(room, kChunkSlack);
        auto* buffer = reinterpret_cast<unsigned char*>(text.data());
        read(buffer + (room - total));
        text.resize(encodeTo(buffer + (room - total), total, buffer));
        model.chunks.push_back(std::move(text));
    } else {
        const auto data = std::make_unique_for_overwrite<unsigned char[]>(total);
        read(data.get());
        encodeChunks(data.get(), total, step, model);
    } // the model buffer goes here
    model.encodingBlock += e_flag == 0 ? "0" : "1";
    model.encodingBlock += ";</script>";
    return model;
}

std::string buildDataBlock(std::vector<std::string>&& chunks)
{
    std::vector<std::string> parts = std::move(chunks);
    std::size_t marks = 0;
    std::size_t size = kDataHead.size() + kDataTail.size();
    for (std::string& part : parts) {
        const std::size_t partMarks = markMarkupBreaks(part);
        marks += partMarks;
        size += part.size() + 2 + partMarks * (kEscapedLess.size() - 1);
    }
    if (parts.size() > 1)
        size += parts.size() - 1;

    if (parts.size() == 1 && size <= parts.front().capacity())
        return frameInPlace(std::move(parts.front()), marks);

    std::string block;
    block.reserve(size);
    block.append(kDataHead);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            block.push_back(',');
        block.push_back('"');
        appendEscaped(block, parts[i]);
        block.push_back('"');
        std::string().swap(parts[i]); // release each chunk as soon as it is in the block
    }
    block.append(kDataTail);
    return block;
}
