// Base64 and Base-122 encoders: the worked examples, RFC 4648 vectors, and a property check
// of Base-122 against an independent decoder over every short length and a few large inputs.

#include "Base122.h"
#include "Base122Decoder.h"
#include "Base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string base64(const Bytes& in)
{
    std::string out(Base64::encodedLength(in.size()), '\0');
    EXPECT_TRUE(Base64::Encode(in.data(), in.size(), out.data(), out.size()));
    return out;
}

std::string base122(const Bytes& in, bool scalarOnly = false)
{
    std::string out(Base122::maxEncodedLength(in.size()), '\0');
    auto* const encode = scalarOnly ? &Base122::encodeFileScalar : &Base122::encodeFile;
    const auto n = encode(in.data(), static_cast<std::int64_t>(in.size()), reinterpret_cast<unsigned char*>(out.data()));
    EXPECT_LE(static_cast<std::uint64_t>(n), out.size());
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Length from the format alone: one byte per group, one more when the last group is illegal
// and unpaired. Along a run of illegal groups the pairing alternates, so the last one is
// unpaired exactly when the run that ends the input has odd length.
std::size_t predictedLength(const Bytes& in)
{
    const auto groups = testing_base122::groupsOf(in);
    std::size_t run = 0;
    for (auto it = groups.rbegin(); it != groups.rend() && testing_base122::isIllegal(*it); ++it)
        ++run;
    return groups.size() + (run % 2);
}

void expectSoundBase122(const Bytes& in, const std::string& context)
{
    const std::string out = base122(in);
    for (const char ch : out) {
        const auto c = static_cast<unsigned char>(ch);
        ASSERT_FALSE(c == 0 || c == '\n' || c == '\r' || c == '"' || c == '&' || c == '\\')
            << context << ": illegal byte " << int(c);
    }
    EXPECT_EQ(out.size(), predictedLength(in)) << context;
    const auto back = testing_base122::decode(out);
    ASSERT_TRUE(back.has_value()) << context << ": not well-formed";
    EXPECT_TRUE(*back == in) << context << ": does not decode to the input";
    // On an AVX2 machine encodeFile takes the vector path; it must agree with the scalar one.
    EXPECT_EQ(out, base122(in, true)) << context << ": vector and scalar paths differ";
}

TEST(Base64, EncodesRfc4648VectorsWithPadding)
{
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {""s, ""s}, {"f"s, "Zg=="s}, {"fo"s, "Zm8="s}, {"foo"s, "Zm9v"s},
        {"foob"s, "Zm9vYg=="s}, {"fooba"s, "Zm9vYmE="s}, {"foobar"s, "Zm9vYmFy"s},
        {"\xff\xfe\xfd"s, "//79"s}, {"\x00"s, "AA=="s},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(base64(bytesOf(in)), out) << in;
}

TEST(Base64, OneTwoThreeByteGroupsGiveFourCharacters)
{
    EXPECT_EQ(base64({0x4D}), "TQ==");
    EXPECT_EQ(base64({0x4D, 0x61}), "TWE=");
    EXPECT_EQ(base64({0x4D, 0x61, 0x6E}), "TWFu");
}

TEST(Base64, RefusesASmallBufferAndWritesNothing)
{
    const Bytes in = bytesOf("hello");
    std::string out(7, '#'); // needs 8
    EXPECT_FALSE(Base64::Encode(in.data(), in.size(), out.data(), out.size()));
    EXPECT_EQ(out, "#######");
    std::string exact(8, '#');
    EXPECT_TRUE(Base64::Encode(in.data(), in.size(), exact.data(), exact.size()));
    EXPECT_EQ(exact, "aGVsbG8=");
}

TEST(Base64, UsesTheWholeAlphabet)
{
    Bytes in;
    for (unsigned v = 0; v < 64; v += 4) { // 24 bits hold the indices v, v+1, v+2, v+3
        const unsigned bits = (v << 18) | ((v + 1) << 12) | ((v + 2) << 6) | (v + 3);
        in.push_back(static_cast<unsigned char>(bits >> 16));
        in.push_back(static_cast<unsigned char>(bits >> 8));
        in.push_back(static_cast<unsigned char>(bits));
    }
    EXPECT_EQ(base64(in), std::string(kBase64Alphabet));
}

TEST(Base122, WorkedExamples)
{
    EXPECT_EQ(base122(bytesOf("abc")), "0XL0");
    EXPECT_EQ(base122({0x00}), "\xC2\x80");
    EXPECT_EQ(base122({0x22}), "\x11\xDE\x80");
    EXPECT_EQ(base122({}), "");
}

TEST(Base122, ShortenedEndingKeepsBitSixOfTheLastGroup)
{
    // Six bytes are seven groups; the last, 92 (0b1011100), is illegal and unpaired:
    // 0xDE | bit 6, then 0x80 | its low six bits.
    const Bytes in = testing_base122::packGroups({1, 1, 1, 1, 1, 1, 92});
    ASSERT_EQ(in.size(), 6u);
    EXPECT_EQ(base122(in), "\x01\x01\x01\x01\x01\x01\xDF\x9C");
    // An illegal pair at the end is not shortened: 92 then 0 -> 0xC2 | 5 << 2, 0x80.
    EXPECT_EQ(base122(testing_base122::packGroups({1, 1, 1, 1, 1, 1, 1, 1, 92, 0})), "\x01\x01\x01\x01\x01\x01\x01\x01\xD6\x80");
}

TEST(Base122, RoundTripsRandomInputsOfEveryShortLength)
{
    std::mt19937 random(122);
    for (std::size_t length = 0; length <= 64; ++length)
        for (int round = 0; round < 40; ++round) {
            Bytes in(length);
            for (auto& b : in)
                b = static_cast<unsigned char>(random());
            expectSoundBase122(in, "length " + std::to_string(length));
        }
}

TEST(Base122, RoundTripsInputsDenseWithIllegalGroups)
{
    // Runs of illegal groups of every parity, across every position of the 28-byte blocks
    // that the fast path works in, and ending the input.
    std::mt19937 random(7);
    const unsigned illegal[] = {0, 10, 13, 34, 38, 92};
    for (int round = 0; round < 400; ++round) {
        std::vector<unsigned> groups(8 + random() % 300);
        const unsigned density = random() % 4; // 0: all illegal .. 3: a quarter
        for (auto& g : groups)
            g = (density == 0 || random() % (density + 1) == 0) ? illegal[random() % 6] : random() % 128;
        expectSoundBase122(testing_base122::packGroups(groups), "dense round " + std::to_string(round));
    }
}

TEST(Base122, RoundTripsLargeInputs)
{
    std::mt19937_64 random(2024);
    for (std::size_t length : {std::size_t{1} << 20, (std::size_t{1} << 20) + 13, std::size_t{3000001}}) {
        Bytes in(length);
        for (auto& b : in)
            b = static_cast<unsigned char>(random());
        expectSoundBase122(in, "random " + std::to_string(length));
    }
    expectSoundBase122(Bytes(100003, 0x00), "zeros");
    expectSoundBase122(Bytes(100003, 0xFF), "ones");
}

} // namespace
