/*
 * Turns the model into the page's data block, one model block per call. next writes the head once,
 * wraps each chunk in quotes with commas between chunks, hands each block to encodeBlock, and ends
 * with the tail. encodeBlock puts the bytes held back from the previous block in front of the new
 * Base64 or Base122 text. It then has findMarkupBreaks locate each "<" that would open markup,
 * widens those to kEscapedLess with expandBreaks, and holds back the last bytes again unless the
 * chunk ends.
 */
#include "DataBlock.h"

#include "Base64.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QV_DATABLOCK_VECTOR 1
#endif

namespace {

// lowerWord must be lower case, since only the text's ASCII capitals are folded; a word running
// past `end` never matches.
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

// Does the "<" at p start "</script", "<script" or "<!--" before `end`?
bool startsMarkupBreak(const char* p, const char* end)
{
    return matchesNoCase(p + 1, end, "/script") || matchesNoCase(p + 1, end, "script") ||
           matchesNoCase(p + 1, end, "!--");
}

#ifdef QV_DATABLOCK_VECTOR
// Screens 32 positions at a time for a "<" followed by "/", "!" or an "s" of either case; in
// random text about one position in four thousand passes, and only those are examined.
__attribute__((target("avx2"))) std::size_t screenAvx2(const char* text, std::size_t length, std::size_t scanEnd,
                                                       std::vector<std::size_t>& at)
{
    const __m256i less = _mm256_set1_epi8('<');
    // OR with 0x20 folds 'S' to 's' and leaves '/' and '!' unchanged. It also turns 0x0F into '/'
    // and 0x01 into '!', so each hit is still checked in full by startsMarkupBreak.
    const __m256i lowerBit = _mm256_set1_epi8(0x20);
    const __m256i s = _mm256_set1_epi8('s'), slash = _mm256_set1_epi8('/'), bang = _mm256_set1_epi8('!');
    std::size_t i = 0;
    // The loop stops a stride early so the load from i + 1 stays within length; the returned i is
    // where the memchr loop resumes.
    for (; i + 32 <= scanEnd && i + 33 <= length; i += 32) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i next = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 1)), lowerBit);
        const __m256i follows = _mm256_or_si256(_mm256_cmpeq_epi8(next, s),
                                                _mm256_or_si256(_mm256_cmpeq_epi8(next, slash), _mm256_cmpeq_epi8(next, bang)));
        auto hits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(here, less), follows)));
        while (hits) {
            const std::size_t position = i + static_cast<std::size_t>(__builtin_ctz(hits));
            if (startsMarkupBreak(text + position, text + length))
                at.push_back(position);
            // Clearing the lowest bit visits hits in rising order, so `at` stays sorted.
            hits &= hits - 1;
        }
    }
    return i;
}

// The same, 64 positions at a time.
__attribute__((target("avx512f,avx512bw"))) std::size_t screenAvx512(const char* text, std::size_t length,
                                                                     std::size_t scanEnd, std::vector<std::size_t>& at)
{
    const __m512i less = _mm512_set1_epi8('<');
    const __m512i lowerBit = _mm512_set1_epi8(0x20);
    const __m512i s = _mm512_set1_epi8('s'), slash = _mm512_set1_epi8('/'), bang = _mm512_set1_epi8('!');
    std::size_t i = 0;
    for (; i + 64 <= scanEnd && i + 65 <= length; i += 64) {
        const __m512i here = _mm512_loadu_si512(text + i);
        const __m512i next = _mm512_or_si512(_mm512_loadu_si512(text + i + 1), lowerBit);
        std::uint64_t hits = _mm512_cmpeq_epi8_mask(here, less) &
                             (_mm512_cmpeq_epi8_mask(next, s) | _mm512_cmpeq_epi8_mask(next, slash) |
                              _mm512_cmpeq_epi8_mask(next, bang));
        while (hits) {
            const std::size_t position = i + static_cast<std::size_t>(__builtin_ctzll(hits));
            if (startsMarkupBreak(text + position, text + length))
                at.push_back(position);
            hits &= hits - 1;
        }
    }
    return i;
}
#endif

// Writes each marked "<" as the escape, moving the text behind it along from the back; the
// text has room for 3 more bytes per break. Returns the new length.
std::size_t expandBreaks(char* text, std::size_t length, const std::vector<std::size_t>& breaks)
{
    // Working from the back moves each stretch before anything in front of it is overwritten. For
    // example, with length 10 and one break at 4, grown is 13, bytes 5..9 move to 8..12, and the
    // escape fills 4..7.
    const std::size_t grown = length + breaks.size() * (kEscapedLess.size() - 1);
    std::size_t source = length;
    std::size_t target = grown;
    for (auto it = breaks.rbegin(); it != breaks.rend(); ++it) {
        const std::size_t after = *it + 1;
        target -= source - after;
        std::memmove(text + target, text + after, source - after);
        target -= kEscapedLess.size();
        std::memcpy(text + target, kEscapedLess.data(), kEscapedLess.size());
        source = *it;
    }
    return grown;
}

} // namespace

void findMarkupBreaks(const char* text, std::size_t length, std::size_t scanEnd, std::vector<std::size_t>& at)
{
    std::size_t i = 0;
#ifdef QV_DATABLOCK_VECTOR
    // The vector screens cover whole strides only; the loop below takes what they left, from i on.
    if (simdLevel() == SimdLevel::Avx512Vbmi)
        i = screenAvx512(text, length, scanEnd, at);
    else if (simdLevel() == SimdLevel::Avx2)
        i = screenAvx2(text, length, scanEnd, at);
#endif
    // The rest (or everything): jump from "<" to "<".
    while (i < scanEnd) {
        // memchr stops at scanEnd, but the match may read up to length, so a "<" just before
        // scanEnd is still judged on its whole word.
        const void* found = std::memchr(text + i, '<', scanEnd - i);
        if (!found)
            break;
        i = static_cast<std::size_t>(static_cast<const char*>(found) - text);
        if (startsMarkupBreak(text + i, text + length))
            at.push_back(i);
        ++i;
    }
}

DataBlockEncoder::DataBlockEncoder(ModelSource& model, const PayloadSettings& settings)
    : model_(model), base64_(settings.base64), total_(model.size()), chunkLength_(settings.chunkLength(total_)),
      block_(std::make_unique_for_overwrite<unsigned char[]>(kModelBlock))
{
    const std::size_t encoded =
        static_cast<std::size_t>(std::max<std::uint64_t>(Base64::encodedLength(kModelBlock),
                                                          Base122::Stream::maxPieceLength(kModelBlock) + 2));
    const std::size_t text = sizeof held_ + encoded;
    // Framing around the text, and the text grown by its escapes (a break is at least 4 bytes
    // and grows by 3).
    maxPiece_ = kDataHead.size() + 2 + text + (text / 4 + 1) * (kEscapedLess.size() - 1) + 1 + kDataTail.size();
}

std::size_t DataBlockEncoder::next(char* out)
{
    if (done_)
        return 0;
    char* at = out;
    const auto put = [&at](std::string_view text) {
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    };
    if (!started_) {
        put(kDataHead);
        started_ = true;
    }
    // With an empty model this is skipped, and the first call writes head and tail alone, giving
    // an empty array.
    if (offset_ < total_) {
        if (!inChunk_) {
            // Commas go only between chunks; the first chunk starts at offset 0.
            if (offset_ > 0)
                put(",");
            put("\"");
            inChunk_ = true;
            chunkEnd_ = offset_ + std::min(chunkLength_, total_ - offset_);
        }
        // Each call reads at most one model block. A longer chunk stays open across calls with
        // inChunk_ set, and its closing quote comes with its last block.
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kModelBlock, chunkEnd_ - offset_));
        model_.read(block_.get(), length);
        offset_ += length;
        const bool chunkEnds = offset_ == chunkEnd_;
        at += encodeBlock(length, chunkEnds, at);
        if (chunkEnds) {
            put("\"");
            inChunk_ = false;
        }
    }
    if (offset_ == total_ && !inChunk_) {
        put(kDataTail);
        done_ = true;
    }
    return static_cast<std::size_t>(at - out);
}

std::size_t DataBlockEncoder::encodeBlock(std::size_t length, bool chunkEnds, char* out)
{
    // Held bytes from the previous block go first, so a break across the block boundary is seen
    // whole.
    std::memcpy(out, held_, heldLength_);
    std::size_t size = heldLength_;
    if (base64_) {
        const auto encoded = static_cast<std::size_t>(Base64::encodedLength(length));
        Base64::Encode(block_.get(), length, out + size, encoded);
        size += encoded;
    } else {
        auto* text = reinterpret_cast<unsigned char*>(out);
        size += base122_.encode(block_.get(), length, text + size);
        // finish runs only at a chunk's end, and the blocks of one chunk share base122_ between
        // calls.
        if (chunkEnds)
            size += base122_.finish(text + size);
    }

    // The chunk's last 7 bytes so far could begin a break that the next block completes: they
    // wait for it, unless the chunk ends here (a break cannot run past its chunk).
    const std::size_t scanEnd = chunkEnds ? size : size - std::min<std::size_t>(size, sizeof held_ - 1);
    // With size 100 inside a chunk, scanEnd is 93. A "<" at 92 has its 7 following bytes present
    // and is judged now, while bytes 93..99 are held.
    breaks_.clear();
    findMarkupBreaks(out, size, scanEnd, breaks_);
    if (!breaks_.empty())
        size = expandBreaks(out, size, breaks_);
    // Every break lies before scanEnd, so expansion pushes the held tail right by 3 per break; it
    // stays at most 7 bytes, within held_.
    const std::size_t ready = scanEnd + breaks_.size() * (kEscapedLess.size() - 1);
    heldLength_ = size - ready;
    std::memcpy(held_, out + ready, heldLength_);
    return ready;
}
