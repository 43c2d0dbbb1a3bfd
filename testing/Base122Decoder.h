#pragma once

// An independent Base-122 decoder for the tests, written from the format's description
// (not from the encoder): one 7-bit group per byte below 0x80; a two-byte character carries
// the illegal group of its index field (bits 2-4 of the first byte) and then the group made of
// bit 0 of the first byte and the low six bits of the second; index 7 carries one final group.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_base122 {

inline constexpr unsigned char kIllegal[6] = {0, 10, 13, 34, 38, 92};

inline bool isIllegal(unsigned g)
{
    for (unsigned char i : kIllegal)
        if (g == i)
            return true;
    return false;
}

/// Bytes whose 7-bit groups are the given ones (the tail padded with zero bits).
/// For text of legal 7-bit characters these are the bytes that Base-122 writes as that text.
template <typename Groups>
std::vector<unsigned char> packGroups(const Groups& groups)
{
    std::vector<unsigned char> out;
    unsigned acc = 0;
    int bits = 0;
    for (auto g : groups) {
        acc = (acc << 7) | static_cast<unsigned char>(g);
        bits += 7;
        while (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>(acc >> bits));
        }
        acc &= (1u << bits) - 1;
    }
    return out;
}

inline std::vector<unsigned char> packGroups(const std::vector<unsigned>& groups)
{
    return packGroups<std::vector<unsigned>>(groups);
}

/// The 7-bit groups of `data`, the last one padded with zero bits.
inline std::vector<unsigned> groupsOf(const std::vector<unsigned char>& data)
{
    std::vector<unsigned> groups;
    const std::size_t bits = data.size() * 8;
    for (std::size_t start = 0; start < bits; start += 7) {
        unsigned g = 0;
        for (std::size_t b = start; b < start + 7; ++b) {
            const unsigned bit = b < bits ? (unsigned{data[b / 8]} >> (7 - b % 8)) & 1u : 0u;
            g = (g << 1) | bit;
        }
        groups.push_back(g);
    }
    return groups;
}

/// The decoded bytes, or nothing when `text` is not well-formed Base-122.
inline std::optional<std::vector<unsigned char>> decode(const std::string& text)
{
    std::vector<unsigned> groups;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (isIllegal(b))
                return std::nullopt;
            groups.push_back(b);
            continue;
        }
        if ((b & 0xE0) != 0xC0 || i + 1 >= text.size())
            return std::nullopt;
        const unsigned char c = static_cast<unsigned char>(text[++i]);
        if ((c & 0xC0) != 0x80)
            return std::nullopt;
        const unsigned index = (b >> 2) & 7;
        const unsigned carried = ((b & 1u) << 6) | (c & 0x3Fu);
        if ((b & 2) == 0)
            return std::nullopt; // the fixed bit of the lead byte
        if (index == 7) {
            if (i + 1 != text.size())
                return std::nullopt; // the shortened ending must be last
            groups.push_back(carried);
        } else if (index < 6) {
            groups.push_back(kIllegal[index]);
            groups.push_back(carried);
        } else {
            return std::nullopt;
        }
    }
    std::vector<unsigned char> bytes;
    unsigned acc = 0;
    int bits = 0;
    for (unsigned g : groups) {
        acc = (acc << 7) | g;
        bits += 7;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<unsigned char>(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    if (bits >= 7 || acc != 0)
        return std::nullopt; // a whole spare group, or padding that is not zero
    return bytes;
}

} // namespace testing_base122
