#include "PdfTextString.h"

#include <array>
#include <cstdint>

namespace {

// 0x80-0x9F: the only range where code page 1252 is not ISO 8859-1.
constexpr std::array<char16_t, 32> kHighControls = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

} // namespace

char32_t Cp1252ToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHighControls[byte - 0x80u];
    return byte;
}

std::string PdfTextString(std::string_view text)
{
    bool ascii = true;
    for (const char c : text)
        ascii = ascii && static_cast<unsigned char>(c) <= 0x7F;
    if (ascii)
        return std::string(text);
    // Every code point of code page 1252 lies in the Basic Multilingual Plane:
    // one UTF-16 unit each.
    std::string utf16 = "\xFE\xFF";
    for (const char c : text) {
        const auto unit = static_cast<std::uint16_t>(Cp1252ToUnicode(static_cast<unsigned char>(c)));
        utf16 += static_cast<char>(unit >> 8);
        utf16 += static_cast<char>(unit & 0xFF);
    }
    return utf16;
}
