#include "Payload.h"

#include "Base122.h"
#include "Base64.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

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

std::string encodeChunk(const unsigned char* data, std::uint64_t length)
{
    std::string text;
    if (e_flag == 0) {
        const std::uint64_t size = Base64::encodedLength(length);
        text.reserve(size + kChunkSlack);
        text.resize(size);
        Base64::Encode(data, length, text.data(), size);
    } else {
        const std::uint64_t size = Base122::maxEncodedLength(length);
        text.reserve(size + kChunkSlack);
        text.resize(size);
        const std::int64_t written = Base122::encodeFile(
            data, static_cast<std::int64_t>(length), reinterpret_cast<unsigned char*>(text.data()));
        text.resize(static_cast<std::size_t>(written));
    }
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

// Quick filter: a "<" followed by a byte that could begin one of the three words.
inline bool candidate(unsigned char a, unsigned char b)
{
    const unsigned char folded = b | 0x20;
    return a == '<' && (folded == 's' || folded == '/' || folded == '!');
}

// Replaces each "<" that starts a markup break by a backslash, which neither encoder ever
// writes, and returns how many it replaced. The copy passes expand each backslash to "\x3C".
std::size_t markMarkupBreaks(std::string& text)
{
    char* const begin = text.data();
    char* const end = begin + text.size();
    const std::size_t n = text.size();
    std::size_t marked = 0;
    std::size_t i = 0;
    // Blocks of 32 are screened with a branch-free test the compiler can vectorize.
    for (; i + 33 <= n; i += 32) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(begin + i);
        bool any = false;
        for (int j = 0; j < 32; ++j)
            any |= candidate(p[j], p[j + 1]);
        if (!any)
            continue;
        for (std::size_t j = i; j < i + 32; ++j)
            if (begin[j] == '<' && startsMarkupBreak(begin + j, end)) {
                begin[j] = '\\';
                ++marked;
            }
    }
    for (; i < n; ++i)
        if (begin[i] == '<' && startsMarkupBreak(begin + i, end)) {
            begin[i] = '\\';
            ++marked;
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
        const std::size_t start = mark ? static_cast<const char*>(mark) - src + 1 : 0;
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

EncodedModel encodeModel(const unsigned char* data, std::uint64_t total)
{
    EncodedModel model;
    if (iNoofChunk > 0)
        chunkSize = total / static_cast<std::uint64_t>(iNoofChunk) + 1;
    const std::uint64_t step = chunkSize > 0 ? chunkSize : total; // a zero size would never advance

    model.encodingBlock = "<script> var encoding = ";
    for (std::uint64_t offset = 0; offset < total;) {
        const std::uint64_t length = std::min(step, total - offset);
        model.chunks.push_back(encodeChunk(data + offset, length));
        offset += length;
    }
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
