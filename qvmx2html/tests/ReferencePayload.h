#pragma once

// The payload as the tests expect it, built in memory the plain way: each chunk a slice of
// the model encoded whole, bit by bit from the formats' descriptions, then escaped by a
// straightforward search, then framed. Nothing here comes from the program's code; the
// program's streamed payload is held against it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace reference {

inline constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// RFC 4648 Base64 with padding: six bits at a time, most significant first.
inline std::string base64(std::string_view bytes)
{
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k)
            v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            text.push_back(k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=');
    }
    return text;
}

inline int illegalIndex(unsigned group)
{
    constexpr unsigned illegal[] = {0, 10, 13, 34, 38, 92};
    for (int k = 0; k < 6; ++k)
        if (group == illegal[k])
            return k;
    return -1;
}

/// Base-122: the bits cut into 7-bit groups (the last padded with zeros); a legal group is one
/// byte; an illegal one takes the next group into two bytes, or ends the text in the
/// shortened form when it is the last.
inline std::string base122(std::string_view bytes)
{
    const std::size_t bits = bytes.size() * 8;
    const std::size_t count = (bits + 6) / 7;
    const auto group = [&](std::size_t i) {
        unsigned g = 0;
        for (std::size_t b = 7 * i; b < 7 * i + 7; ++b)
            g = (g << 1) | (b < bits ? (static_cast<unsigned char>(bytes[b / 8]) >> (7 - b % 8)) & 1u : 0u);
        return g;
    };
    std::string text;
    text.reserve(count + count / 16);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned g = group(i);
        const int k = illegalIndex(g);
        if (k < 0) {
            text.push_back(static_cast<char>(g));
        } else if (i + 1 < count) {
            const unsigned h = group(++i);
            text.push_back(static_cast<char>(0xC2 | (static_cast<unsigned>(k) << 2) | ((h >> 6) & 1)));
            text.push_back(static_cast<char>(0x80 | (h & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xDE | ((g >> 6) & 1)));
            text.push_back(static_cast<char>(0x80 | (g & 0x3F)));
        }
    }
    return text;
}

/// Each "<" that starts "</script", "<script" (any letter case) or "<!--" written as "\x3C".
inline std::string escaped(std::string_view chunk)
{
    const auto startsWith = [&](std::size_t at, std::string_view lower) {
        if (chunk.size() - at < lower.size())
            return false;
        for (std::size_t k = 0; k < lower.size(); ++k) {
            char c = chunk[at + k];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != lower[k])
                return false;
        }
        return true;
    };
    std::string text;
    text.reserve(chunk.size());
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        if (chunk[i] == '<' && (startsWith(i, "</script") || startsWith(i, "<script") || startsWith(i, "<!--")))
            text += "\\x3C";
        else
            text.push_back(chunk[i]);
    }
    return text;
}

/// How the model is cut: `chunkCount` chunks when positive (each model size / count + 1 bytes,
/// the last one shorter), else chunks of `chunkSize` bytes.
struct Chunking {
    std::int32_t chunkCount = 1;
    std::uint64_t chunkSize = 20971520;
};

/// "<script> var data = [" + the quoted, escaped chunks joined by "," + "];</script>".
inline std::string dataBlock(std::string_view model, bool base64Encoding, Chunking chunking = {})
{
    std::uint64_t step = chunking.chunkCount > 0 ? model.size() / static_cast<std::uint64_t>(chunking.chunkCount) + 1
                                                  : chunking.chunkSize;
    if (step == 0)
        step = model.size();
    std::string block = "<script> var data = [";
    for (std::size_t at = 0; at < model.size(); at += step) {
        if (at > 0)
            block += ",";
        const std::string_view slice = model.substr(at, step);
        block += '"';
        block += escaped(base64Encoding ? base64(slice) : base122(slice));
        block += '"';
    }
    return block + "];</script>";
}

inline std::string encodingBlock(bool base64Encoding)
{
    return std::string("<script> var encoding = ") + (base64Encoding ? "0" : "1") + ";</script>";
}

} // namespace reference
