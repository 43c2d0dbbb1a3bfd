// Base64 and Base-122 encoders: the worked examples, RFC 4648 vectors, and a property check
// of Base-122 against an independent decoder over every short length and a few large inputs.
// Every vector path this processor offers must write what the plain path writes, whole and
// when the input comes in pieces.

#include "Base122.h"
#include "Base122Decoder.h"
#include "Base64.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The instruction sets this processor offers, the plain one first.
std::vector<SimdLevel> levels()
{
    std::vector<SimdLevel> offered{SimdLevel::Plain};
    if (simdLevel() >= SimdLevel::Avx2)
        offered.push_back(SimdLevel::Avx2);
    if (simdLevel() >= SimdLevel::Avx512Vbmi)
        offered.push_back(SimdLevel::Avx512Vbmi);
    return offered;
}

std::string base64(const Bytes& in, SimdLevel level = simdLevel())
{
    std::string out(Base64::encodedLength(in.size()), '\0');
    EXPECT_TRUE(Base64::EncodeWith(level, in.data(), in.size(), out.data(), out.size()));
    return out;
}

std::string base122(const Bytes& in, SimdLevel level = simdLevel())
{
    std::string out(Base122::maxEncodedLength(in.size()), '\0');
    const auto n = Base122::encodeFileWith(level, in.data(), static_cast<std::int64_t>(in.size()),
                                           reinterpret_cast<unsigned char*>(out.data()));
    EXPECT_LE(static_cast<std::uint64_t>(n), out.size());
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Base-122 of `in` given to a Stream in pieces of the given lengths (each a multiple of 7 but
// the last), each piece written to a buffer of exactly the room the stream asks for.
std::string base122InPieces(const Bytes& in, const std::vector<std::size_t>& pieces, SimdLevel level)
{
    Base122::Stream stream(level);
    std::string text;
    std::size_t at = 0;
    for (std::size_t length : pieces) {
        std::string out(Base122::Stream::maxPieceLength(length), '\0');
        out.resize(stream.encode(in.data() + at, length, reinterpret_cast<unsigned char*>(out.data())));
        text += out;
        at += length;
    }
    std::string end(2, '\0');
    end.resize(stream.finish(reinterpret_cast<unsigned char*>(end.data())));
    return text + end;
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
    for (const SimdLevel level : levels())
        EXPECT_EQ(base122(in, level), out) << context << ": " << simdLevelName(level) << " differs";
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

TEST(Base64, EveryPathWritesThePlainText)
{
    std::mt19937 random(64);
    for (std::size_t length : {0u, 1u, 2u, 23u, 24u, 27u, 28u, 29u, 47u, 48u, 49u, 95u, 96u, 97u, 1000u, 65537u}) {
        Bytes in(length);
        for (auto& b : in)
            b = static_cast<unsigned char>(random());
        const std::string plain = base64(in, SimdLevel::Plain);
        for (const SimdLevel level : levels())
            EXPECT_EQ(base64(in, level), plain) << simdLevelName(level) << ", " << length << " bytes";
    }
    Bytes every(256 * 3); // each byte value in each of the three positions of a group
    for (std::size_t i = 0; i < every.size(); ++i)
        every[i] = static_cast<unsigned char>(i / 3 + i % 3 * 85);
    for (const SimdLevel level : levels())
        EXPECT_EQ(base64(every, level), base64(every, SimdLevel::Plain)) << simdLevelName(level);
}

TEST(Base64, PiecesOfWholeGroupsEncodeToTheTextOfTheWhole)
{
    std::mt19937 random(3);
    Bytes in(10000);
    for (auto& b : in)
        b = static_cast<unsigned char>(random());
    for (const SimdLevel level : levels()) {
        std::string text;
        for (std::size_t at = 0, piece = 3; at < in.size(); at += piece, piece = (piece * 7) % 999 / 3 * 3 + 3) {
            const std::size_t length = std::min(piece, in.size() - at);
            std::string out(Base64::encodedLength(length), '\0');
            ASSERT_TRUE(Base64::EncodeWith(level, in.data() + at, length, out.data(), out.size()));
            text += out;
        }
        EXPECT_EQ(text, base64(in, SimdLevel::Plain)) << simdLevelName(level);
    }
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

TEST(Base122, PiecesEncodeToTheTextOfTheWhole)
{
    // An illegal group held back at the end of a piece takes its follower from the next one:
    // runs of illegal groups of both parities end on every piece edge, for pieces shorter and
    // longer than the vector steps (28 and 56 bytes).
    std::mt19937 random(21);
    const unsigned illegal[] = {0, 10, 13, 34, 38, 92};
    for (int round = 0; round < 300; ++round) {
        std::vector<std::size_t> pieces;
        std::size_t total = 0;
        for (int k = 0, count = 1 + static_cast<int>(random() % 6); k < count; ++k) {
            pieces.push_back(7 * (random() % 40));
            total += pieces.back();
        }
        pieces.push_back(random() % 30); // the last piece may end inside a group
        total += pieces.back();

        std::vector<unsigned> groups((total * 8 + 6) / 7);
        for (auto& g : groups)
            g = random() % 3 == 0 ? random() % 128 : illegal[random() % 6];
        // Make each edge between pieces fall inside, at the start or at the end of a run.
        std::size_t edge = 0;
        for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
            edge += pieces[k] / 7 * 8;
            const std::size_t runLength = 1 + random() % 5;
            const std::size_t runStart = edge >= runLength ? edge - random() % (runLength + 1) : 0;
            for (std::size_t g = runStart; g < std::min(runStart + runLength, groups.size()); ++g)
                groups[g] = illegal[random() % 6];
        }
        Bytes in = testing_base122::packGroups(groups);
        in.resize(total);
        const std::string whole = base122(in, SimdLevel::Plain);
        for (const SimdLevel level : levels())
            ASSERT_EQ(base122InPieces(in, pieces, level), whole) << simdLevelName(level) << ", round " << round;
    }
}

} // namespace
