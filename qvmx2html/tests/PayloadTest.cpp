// Chunking, the encoding block and the data block, including the escaping that keeps model
// bytes from ending the page's script element.

#include "Base122.h"
#include "Base122Decoder.h"
#include "Base64.h"
#include "Payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Restores the process-wide payload settings after each test.
class PayloadTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        e_flag = 1;
        iNoofChunk = 1;
        chunkSize = 20971520;
    }
};

Bytes counting(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(i * 7 + 3);
    return b;
}

std::string base122Of(const unsigned char* data, std::size_t n)
{
    std::string out(Base122::maxEncodedLength(n), '\0');
    out.resize(static_cast<std::size_t>(
        Base122::encodeFile(data, static_cast<std::int64_t>(n), reinterpret_cast<unsigned char*>(out.data()))));
    return out;
}

TEST_F(PayloadTest, DefaultSettingsGiveOneBase122Chunk)
{
    const Bytes model = counting(10);
    const EncodedModel encoded = encodeModel(model.data(), model.size());
    ASSERT_EQ(encoded.chunks.size(), 1u);
    EXPECT_EQ(encoded.chunks[0], base122Of(model.data(), 10));
    EXPECT_EQ(chunkSize, 11u);
    EXPECT_EQ(encoded.encodingBlock, "<script> var encoding = 1;</script>");
}

TEST_F(PayloadTest, ThreeChunksOfTenBytesAreFourFourTwo)
{
    iNoofChunk = 3;
    const Bytes model = counting(10);
    const EncodedModel encoded = encodeModel(model.data(), model.size());
    EXPECT_EQ(chunkSize, 4u);
    ASSERT_EQ(encoded.chunks.size(), 3u);
    EXPECT_EQ(encoded.chunks[0], base122Of(model.data(), 4));
    EXPECT_EQ(encoded.chunks[1], base122Of(model.data() + 4, 4));
    EXPECT_EQ(encoded.chunks[2], base122Of(model.data() + 8, 2));

    const std::string block = buildDataBlock(EncodedModel(encoded).chunks);
    EXPECT_EQ(block, "<script> var data = [\"" + encoded.chunks[0] + "\",\"" + encoded.chunks[1] + "\",\"" +
                         encoded.chunks[2] + "\"];</script>");
}

TEST_F(PayloadTest, ZeroChunkCountKeepsTwentyMebibyteChunks)
{
    iNoofChunk = 0;
    e_flag = 0; // Base64 lengths tell the slice lengths exactly
    const Bytes model(50u << 20, 0xA5);
    const EncodedModel encoded = encodeModel(model.data(), model.size());
    ASSERT_EQ(encoded.chunks.size(), 3u);
    EXPECT_EQ(encoded.chunks[0].size(), Base64::encodedLength(20971520));
    EXPECT_EQ(encoded.chunks[1].size(), Base64::encodedLength(20971520));
    EXPECT_EQ(encoded.chunks[2].size(), Base64::encodedLength(10485760));
    EXPECT_EQ(encoded.encodingBlock, "<script> var encoding = 0;</script>");
}

TEST_F(PayloadTest, Base64ChunksOfOneTwoThreeBytes)
{
    e_flag = 0;
    iNoofChunk = 2; // 5 bytes -> chunk size 3: slices of 3 and 2
    const Bytes model = {'M', 'a', 'n', 'M', 'a'};
    const EncodedModel encoded = encodeModel(model.data(), model.size());
    ASSERT_EQ(encoded.chunks.size(), 2u);
    EXPECT_EQ(encoded.chunks[0], "TWFu");
    EXPECT_EQ(encoded.chunks[1], "TWE=");
    EXPECT_EQ(buildDataBlock(std::vector<std::string>(encoded.chunks)),
              "<script> var data = [\"TWFu\",\"TWE=\"];</script>");
}

TEST_F(PayloadTest, ChunksCoverTheModelAcrossChunkCounts)
{
    std::mt19937 random(5);
    Bytes model(1000);
    for (auto& b : model)
        b = static_cast<unsigned char>(random());
    for (int count : {1, 2, 3, 7, 999, 1000, 5000}) {
        iNoofChunk = count;
        const EncodedModel encoded = encodeModel(model.data(), model.size());
        Bytes joined;
        for (const std::string& chunk : encoded.chunks) {
            const auto back = testing_base122::decode(chunk);
            ASSERT_TRUE(back.has_value());
            joined.insert(joined.end(), back->begin(), back->end());
        }
        EXPECT_TRUE(joined == model) << count << " chunks";
    }
}

TEST_F(PayloadTest, ReadingIntoTheChunkItselfGivesTheSameText)
{
    // The program reads the model into the end of the chunk's buffer and encodes it in place;
    // the output must never overtake input still to be read, for either encoder.
    std::mt19937 random(9);
    const unsigned illegal[] = {0, 10, 13, 34, 38, 92};
    for (int flag : {1, 0}) {
        e_flag = flag;
        for (std::size_t n : {1u, 2u, 7u, 29u, 30u, 31u, 57u, 58u, 100u, 1000u, 4096u, 1000003u}) {
            for (int kind = 0; kind < 3; ++kind) {
                Bytes model(n);
                for (auto& b : model) // random, all zero (illegal runs), 0x22/0x5C heavy
                    b = kind == 0 ? static_cast<unsigned char>(random()) : kind == 1 ? 0 : static_cast<unsigned char>(illegal[random() % 6] << 1);
                const EncodedModel expected = encodeModel(model.data(), model.size());
                const EncodedModel inPlace = encodeModel(model.size(), [&](unsigned char* into) {
                    std::copy(model.begin(), model.end(), into);
                });
                EXPECT_EQ(inPlace.chunks, expected.chunks) << "e_flag " << flag << ", " << n << " bytes, kind " << kind;
                EXPECT_EQ(inPlace.encodingBlock, expected.encodingBlock);
            }
        }
    }
}

TEST_F(PayloadTest, SeveralChunksAreReadIntoABufferOfTheirOwn)
{
    iNoofChunk = 3;
    const Bytes model = counting(10);
    const EncodedModel inPlace = encodeModel(model.size(), [&](unsigned char* into) { std::copy(model.begin(), model.end(), into); });
    EXPECT_EQ(inPlace.chunks, encodeModel(model.data(), model.size()).chunks);
    EXPECT_EQ(inPlace.chunks.size(), 3u);
}

TEST_F(PayloadTest, DataBlockOfOneChunk)
{
    const Bytes model = {'a', 'b', 'c'};
    EXPECT_EQ(buildDataBlock(encodeModel(model.data(), model.size()).chunks),
              "<script> var data = [\"0XL0\"];</script>");
}

// A "<" that starts a markup break becomes "\x3C"; everything else stays as it is.
TEST_F(PayloadTest, EscapesMarkupBreaksInAnyLetterCase)
{
    const struct { std::string chunk, expected; } cases[] = {
        {"a</script>b", "a\\x3C/script>b"},
        {"</SCRIPT", "\\x3C/SCRIPT"},
        {"x<ScRiPt y", "x\\x3CScRiPt y"},
        {"<!--<script", "\\x3C!--\\x3Cscript"},
        {"<!---->", "\\x3C!---->"},
        {"<<<!--", "<<\\x3C!--"},
        {"</scrip", "</scrip"},
        {"<scrip", "<scrip"},
        {"<!-", "<!-"},
        {"< /script", "< /script"},
        {"</ script", "</ script"},
        {"<a href>", "<a href>"},
        {"<", "<"},
        {"/script<", "/script<"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(buildDataBlock(std::vector<std::string>{c.chunk}),
                  "<script> var data = [\"" + c.expected + "\"];</script>")
            << c.chunk;
        EXPECT_EQ(buildDataBlock(std::vector<std::string>{"z", c.chunk}),
                  "<script> var data = [\"z\",\"" + c.expected + "\"];</script>")
            << c.chunk;
    }
}

TEST_F(PayloadTest, CraftedModelCannotCloseTheScript)
{
    // A model whose Base-122 text reads "</script><script>alert(1)</script><!--".
    const std::string attack = "x</script><script>alert(1)</script><!--y";
    const Bytes model = testing_base122::packGroups(attack);
    const EncodedModel encoded = encodeModel(model.data(), model.size());
    ASSERT_NE(encoded.chunks[0].find("</script>"), std::string::npos) << "the crafted text is there";

    const std::string block = buildDataBlock(EncodedModel(encoded).chunks);
    const std::string body = block.substr(21, block.size() - 21 - 11); // between [ and ]
    std::string lower = body;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find("</script"), std::string::npos);
    EXPECT_EQ(lower.find("<script"), std::string::npos);
    EXPECT_EQ(lower.find("<!--"), std::string::npos);

    // Undoing the escape gives the chunk back: the value the page reads is unchanged.
    std::string unescaped;
    const std::string quoted = body.substr(1, body.size() - 2);
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        if (quoted.compare(i, 4, "\\x3C") == 0) {
            unescaped.push_back('<');
            i += 3;
        } else {
            unescaped.push_back(quoted[i]);
        }
    }
    EXPECT_EQ(unescaped, encoded.chunks[0]);
}

TEST_F(PayloadTest, EscapingInPlaceAndByCopyAgree)
{
    // Many breaks (more than fit behind the chunk) and few, in one chunk with the encoder's
    // spare room and in chunks without it.
    for (int breaks : {1, 3, 5000}) {
        std::string text = "head";
        for (int i = 0; i < breaks; ++i)
            text += (i % 3 == 0) ? "<!--" : (i % 3 == 1 ? "</sCript" : "<SCRIPT");
        text += "tail";
        const Bytes model = testing_base122::packGroups(text);
        const EncodedModel encoded = encodeModel(model.data(), model.size());
        const std::string chunk = encoded.chunks.at(0);

        std::string expected = "<script> var data = [\"";
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            const bool isBreak = chunk[i] == '<' &&
                                 (chunk.compare(i, 4, "<!--") == 0 || chunk.compare(i, 8, "</sCript") == 0 ||
                                  chunk.compare(i, 7, "<SCRIPT") == 0);
            expected += isBreak ? std::string("\\x3C") : std::string(1, chunk[i]);
        }
        expected += "\"];</script>";

        EXPECT_EQ(buildDataBlock(EncodedModel(encoded).chunks), expected) << breaks << " (spare room)";
        EXPECT_EQ(buildDataBlock(std::vector<std::string>{std::string(chunk)}), expected) << breaks << " (copy)";
    }
}

TEST_F(PayloadTest, RandomModelsFrameTheirChunkUnchanged)
{
    std::mt19937 random(11);
    for (std::size_t n : {1u, 2u, 29u, 1000u, 65536u}) {
        Bytes model(n);
        for (auto& b : model)
            b = static_cast<unsigned char>(random());
        const EncodedModel encoded = encodeModel(model.data(), model.size());
        const std::string chunk = encoded.chunks.at(0);
        if (chunk.find("<!--") != std::string::npos)
            continue; // too rare to matter here; escaping has its own tests
        EXPECT_EQ(buildDataBlock(EncodedModel(encoded).chunks), "<script> var data = [\"" + chunk + "\"];</script>");
    }
}

} // namespace
