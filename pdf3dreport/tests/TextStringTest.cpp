/*
 * Checks the code-page-1252 table against glibc's iconv converter for all 256 bytes. It also
 * checks that PdfTextString keeps pure-ASCII text as its bytes and turns anything else into
 * big-endian UTF-16 led by the byte-order mark FE FF. Each parameter row pairs code-page input
 * with the exact PDF bytes expected.
 */
#include <cerrno>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include <iconv.h>

#include <gtest/gtest.h>

#include "PdfTextString.h"
#include "RowName.h"

namespace {

// glibc's own table: the code point of one code-page-1252 byte, or nothing for
// the bytes the code page leaves undefined.
std::optional<char32_t> GlibcCp1252(unsigned char byte)
{
    // A fresh converter is opened for each byte, so no conversion state carries over between
    // calls; when glibc lacks the converter the result is nullopt, which the first assertion of
    // the test catches.
    iconv_t cd = iconv_open("UTF-32BE", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[4] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // A byte without a mapping makes iconv fail with -1 or write fewer than four bytes, which
    // leaves outLeft above zero.
    if (done == static_cast<std::size_t>(-1) || outLeft != 0)
        return std::nullopt;
    // Assembles the big-endian UTF-32 bytes into one code point, e.g. 'A' gives 00 00 00 41, which
    // is 0x41.
    return static_cast<char32_t>(out[0] << 24 | out[1] << 16 | out[2] << 8 | out[3]);
}

TEST(TextString, EveryCodePage1252ByteMapsAsGlibcDecodesIt)
{
    ASSERT_TRUE(GlibcCp1252('A')) << "glibc's CP1252 converter is missing";
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const auto expected = GlibcCp1252(byte);
        // What glibc leaves undefined stands for the C1 control of that number.
        EXPECT_EQ(Cp1252ToUnicode(byte), expected.value_or(byte)) << "byte " << b;
        if (!expected) {
            // The bytes glibc cannot convert must be exactly these five, so a change in glibc's
            // table cannot slip through as a silent fallback.
            EXPECT_TRUE(b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) << "byte " << b;
        }
    }
}

struct TextCase
{
    const char* what;
    std::string cp1252;
    std::string pdf;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.what;
}

class PdfText : public testing::TestWithParam<TextCase>
{};

TEST_P(PdfText, IsPlainForAsciiAndUtf16WithItsMarkOtherwise)
{
    // Example: "3\x80" must become FE FF 00 33 20 AC, each character written as two big-endian
    // bytes after the mark.
    EXPECT_EQ(PdfTextString(GetParam().cp1252), GetParam().pdf);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    TextString, PdfText,
    testing::Values(TextCase{"empty", "", ""},
                    TextCase{"ascii with delimiters and a carriage return", "Max : (a\\b)\r", "Max : (a\\b)\r"},
                    TextCase{"euro sign", "3\x80", "\xFE\xFF\x00\x33\x20\xAC"s},
                    TextCase{"latin letters", "Gr\xF6\xDF" "e", "\xFE\xFF\x00G\x00r\x00\xF6\x00\xDF\x00" "e"s},
                    TextCase{"undefined byte and y diaeresis", "\x81\x9F", "\xFE\xFF\x00\x81\x01\x78"s}),
    qv_testing::RowName{});

} // namespace
