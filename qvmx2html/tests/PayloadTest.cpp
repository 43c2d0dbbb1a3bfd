// Chunking, the encoding block and the data block as it is streamed from a model: held against
// the in-memory reference on and around the block and chunk edges, with the escapes that keep
// model bytes from ending the page's script element, and with failures on either side.

#include "Base122.h"
#include "Base122Decoder.h"
#include "Base64.h"
#include "Payload.h"
#include "ReferencePayload.h"

#include "OutputString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

/// A model in memory; reading fails once it would pass `failAt`.
class MemoryModel : public ModelSource {
public:
    explicit MemoryModel(std::string bytes, std::optional<std::size_t> failAt = std::nullopt)
        : bytes_(std::move(bytes)), failAt_(failAt) {}

    std::uint64_t size() const override { return bytes_.size(); }
    void rewind() override { offset_ = 0; }
    void read(unsigned char* out, std::size_t length) override
    {
        if (failAt_ && offset_ + length > *failAt_)
            throw std::system_error(EIO, std::generic_category(), "Cannot read the model");
        std::memcpy(out, bytes_.data() + offset_, length);
        offset_ += length;
    }
    std::size_t offset() const { return offset_; }

private:
    std::string bytes_;
    std::optional<std::size_t> failAt_;
    std::size_t offset_ = 0;
};

PayloadSettings settingsOf(bool base64, std::int32_t chunkCount = 1, std::uint64_t chunkSize = 20971520)
{
    return PayloadSettings{base64, chunkCount, chunkSize};
}

std::string streamed(const std::string& model, const PayloadSettings& settings = {})
{
    MemoryModel source(model);
    QV::Template::OutputString output;
    writeDataBlock(source, settings, output);
    return output.take();
}

std::string reference(const std::string& model, const PayloadSettings& settings = {})
{
    return reference::dataBlock(model, settings.base64, {settings.chunkCount, settings.chunkSize});
}

std::string asString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The chunk text with each "\x3C" back to "<".
std::string unescaped(const std::string& chunk)
{
    std::string text;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        if (chunk.compare(i, 4, "\\x3C") == 0) {
            text.push_back('<');
            i += 3;
        } else {
            text.push_back(chunk[i]);
        }
    }
    return text;
}

std::string randomBytes(std::size_t n, std::mt19937_64& random)
{
    std::string bytes(n, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// Zero bytes are runs of the illegal group 0: puts runs of 1 to 13 of them across `at`.
// cppcheck-suppress constParameter ; drawing a number changes the engine
void illegalRunsAcross(std::string& model, std::size_t at, std::mt19937_64& random)
{
    const std::size_t length = 1 + random() % 13;
    const std::size_t start = at > length ? at - random() % (length + 1) : 0;
    for (std::size_t i = start; i < std::min(start + length, model.size()); ++i)
        model[i] = random() % 5 == 0 ? '\x22' : '\0'; // mostly group 0, sometimes 34 and 69
}

TEST(PayloadSettings, AreReadOnceFromTheGlobals)
{
    const PayloadSettings defaults = PayloadSettings::fromGlobals();
    EXPECT_FALSE(defaults.base64);
    EXPECT_EQ(defaults.chunkCount, 1);
    EXPECT_EQ(defaults.chunkSize, 20971520u);

    e_flag = 0;
    iNoofChunk = 3;
    chunkSize = 99;
    const PayloadSettings set = PayloadSettings::fromGlobals();
    e_flag = 1;
    iNoofChunk = 1;
    chunkSize = 20971520;
    EXPECT_TRUE(set.base64);
    EXPECT_EQ(set.chunkCount, 3);
    EXPECT_EQ(set.chunkSize, 99u);
}

TEST(PayloadSettings, ChunkLengthFromCountOrSize)
{
    const struct { std::int32_t count; std::uint64_t size; std::uint64_t total; std::uint64_t length; } cases[] = {
        {1, 20971520, 10, 11},                   // the default: one chunk holds the whole model
        {3, 20971520, 10, 4},                    // 4, 4 and 2 bytes
        {0, 20971520, 50u << 20, 20971520},      // no count: chunks of chunkSize
        {-1, 1000, 5000, 1000},
        {0, 0, 5000, 5000},                      // a zero size would never advance
        {1, 20971520, 3221225469u, 3221225470u}, // the largest model, in one chunk
    };
    for (const auto& c : cases)
        EXPECT_EQ(settingsOf(false, c.count, c.size).chunkLength(c.total), c.length) << c.count << " " << c.size;
}

TEST(PayloadSettings, EncodingBlockNamesTheEncoder)
{
    EXPECT_EQ(encodingBlock(settingsOf(false)), "<script> var encoding = 1;</script>");
    EXPECT_EQ(encodingBlock(settingsOf(true)), "<script> var encoding = 0;</script>");
    e_flag = 7; // anything but 0 is Base-122
    EXPECT_EQ(encodingBlock(PayloadSettings::fromGlobals()), "<script> var encoding = 1;</script>");
    e_flag = 1;
}

TEST(DataBlock, WorkedExamples)
{
    // One chunk of "abc" is 0XL0; three chunks of ten bytes are 4, 4 and 2 bytes.
    EXPECT_EQ(streamed("abc"), "<script> var data = [\"0XL0\"];</script>");
    const std::string ten = "0123456789";
    std::string chunks[3];
    for (int k = 0; k < 3; ++k) {
        const std::string slice = ten.substr(static_cast<std::size_t>(4 * k), 4);
        chunks[k].resize(Base122::maxEncodedLength(slice.size()));
        chunks[k].resize(static_cast<std::size_t>(Base122::encodeFileScalar(
            reinterpret_cast<const unsigned char*>(slice.data()), static_cast<std::int64_t>(slice.size()),
            reinterpret_cast<unsigned char*>(chunks[k].data()))));
    }
    EXPECT_EQ(streamed(ten, settingsOf(false, 3)),
              "<script> var data = [\"" + chunks[0] + "\",\"" + chunks[1] + "\",\"" + chunks[2] + "\"];</script>");
    // Base64 slices of 3 and 2 bytes.
    EXPECT_EQ(streamed("ManMa", settingsOf(true, 2)), "<script> var data = [\"TWFu\",\"TWE=\"];</script>");
    EXPECT_EQ(streamed("", settingsOf(false)), "<script> var data = [];</script>");
}

TEST(DataBlock, ZeroChunkCountKeepsTwentyMebibyteChunks)
{
    const std::string model(50u << 20, '\xA5');
    const std::string block = streamed(model, settingsOf(true, 0)); // Base64 lengths tell the slices
    std::vector<std::size_t> lengths;
    for (std::size_t at = block.find('"'); at != std::string::npos;) {
        const std::size_t end = block.find('"', at + 1);
        lengths.push_back(end - at - 1);
        at = block.find('"', end + 1);
    }
    EXPECT_EQ(lengths, (std::vector<std::size_t>{Base64::encodedLength(20971520), Base64::encodedLength(20971520),
                                                  Base64::encodedLength(10485760)}));
}

TEST(DataBlock, ChunksDecodeToTheModelAcrossChunkCounts)
{
    std::mt19937_64 random(5);
    const std::string model = randomBytes(1000, random);
    for (int count : {1, 2, 3, 7, 999, 1000, 5000}) {
        const std::string block = streamed(model, settingsOf(false, count));
        std::string joined;
        std::size_t chunks = 0;
        for (std::size_t at = block.find('"'); at != std::string::npos; ++chunks) {
            const std::size_t end = block.find('"', at + 1);
            const auto back = testing_base122::decode(unescaped(block.substr(at + 1, end - at - 1)));
            ASSERT_TRUE(back.has_value()) << count << " chunks";
            joined += asString(*back);
            at = block.find('"', end + 1);
        }
        EXPECT_EQ(joined, model) << count << " chunks";
        const std::uint64_t length = settingsOf(false, count).chunkLength(model.size());
        EXPECT_EQ(chunks, (model.size() + length - 1) / length) << count << " chunks";
    }
}

// The data block written block by block is the reference's, byte for byte, for models on and
// around the block size and the 7-byte groups, with runs of illegal groups across every block
// and chunk edge, for both encoders and chunkings that put chunk edges before, on and after
// block edges.
TEST(DataBlock, StreamedBlockIsTheReferenceOnAndAroundEveryEdge)
{
    const std::size_t B = kModelBlock;
    std::mt19937_64 random(122);
    const std::size_t sizes[] = {1, 6, 7, 8, 55, 56, 57, B - 7, B - 1, B, B + 1, B + 6, B + 7, 2 * B + 3, 3 * B - 1, 3 * B};
    const PayloadSettings chunkings[] = {
        settingsOf(false, 1), settingsOf(false, 3), settingsOf(false, 0, B - 1), settingsOf(false, 0, B + 1),
        settingsOf(false, 0, 2 * B), settingsOf(false, 0, 1000),
    };
    for (const std::size_t size : sizes) {
        std::string model = randomBytes(size, random);
        for (std::size_t edge = B; edge <= size; edge += B)
            illegalRunsAcross(model, edge, random);
        illegalRunsAcross(model, size, random);
        for (PayloadSettings settings : chunkings) {
            for (const bool base64 : {false, true}) {
                settings.base64 = base64;
                ASSERT_EQ(streamed(model, settings), reference(model, settings))
                    << size << " bytes, " << (base64 ? "Base64" : "Base-122") << ", count " << settings.chunkCount
                    << ", size " << settings.chunkSize;
            }
        }
    }
}

// Bytes whose Base-122 text is `text` (7-bit characters outside the illegal table), which must
// be a multiple of 8 characters long: whole groups, no padding.
std::string modelWriting(const std::string& text)
{
    EXPECT_EQ(text.size() % 8, 0u) << text;
    return asString(testing_base122::packGroups(text));
}

// A "<" that starts a markup break becomes "\x3C"; everything else stays as it is. A break is
// looked for only within its chunk.
TEST(DataBlock, EscapesMarkupBreaksInAnyLetterCase)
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
        // Filler in front makes whole groups; it holds nothing a break could start with.
        const std::string padded = std::string((8 - c.chunk.size() % 8) % 8 + 8, 'z') + c.chunk;
        const std::string expected = padded.substr(0, padded.size() - c.chunk.size()) + c.expected;
        EXPECT_EQ(streamed(modelWriting(padded)), "<script> var data = [\"" + expected + "\"];</script>") << c.chunk;

        // Two chunks of the same length: a break never runs from one into the next.
        const std::string first(padded.size(), 'z');
        const PayloadSettings twoChunks = settingsOf(false, 0, padded.size() / 8 * 7);
        EXPECT_EQ(streamed(modelWriting(first + padded), twoChunks),
                  "<script> var data = [\"" + first + "\",\"" + expected + "\"];</script>")
            << c.chunk;
    }
    const PayloadSettings split = settingsOf(false, 0, 7); // "zzzz</sc" | "ript...."
    EXPECT_EQ(streamed(modelWriting("zzzz</script>zzz"), split), "<script> var data = [\"zzzz</sc\",\"ript>zzz\"];</script>");
}

// Every break pattern with its "<" at each of the last 8 positions of a block's text, so that
// it runs across the edge to the next block: the text of one block is 8/7 of its bytes.
TEST(DataBlock, BreaksAcrossBlockEdgesAreEscaped)
{
    const std::size_t blockText = kModelBlock / 7 * 8;
    const char* patterns[] = {"</script", "<SCRIPT", "<!--", "</sCrIpT>"};
    std::string text;
    std::string expected;
    std::size_t edge = 0;
    for (const char* pattern : patterns) {
        for (std::size_t before = 1; before <= 8; ++before) {
            edge += blockText;
            const std::size_t at = edge - before;
            const std::string filler(at - text.size(), 'q');
            text += filler + pattern;
            expected += filler + "\\x3C" + (pattern + 1);
        }
    }
    const std::size_t end = (text.size() / 8 + 1) * 8;
    expected += std::string(end - text.size(), 'q');
    text += std::string(end - text.size(), 'q');
    EXPECT_EQ(streamed(modelWriting(text)), "<script> var data = [\"" + expected + "\"];</script>");
}

TEST(DataBlock, CraftedModelCannotCloseTheScript)
{
    // A model whose Base-122 text reads "</script><script>alert(1)</script><!--".
    const std::string attack = "x</script><script>alert(1)</script><!--y";
    const std::string block = streamed(modelWriting(attack));
    const std::string body = block.substr(21, block.size() - 21 - 11); // between [ and ]
    std::string lower = body;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find("</script"), std::string::npos);
    EXPECT_EQ(lower.find("<script"), std::string::npos);
    EXPECT_EQ(lower.find("<!--"), std::string::npos);

    // Undoing the escape gives the encoder's text back: the value the page reads is unchanged.
    EXPECT_EQ(unescaped(body.substr(1, body.size() - 2)), attack);
}

TEST(DataBlock, ManyBreaksGrowTheTextWhereTheyStand)
{
    // Up to a break every four characters, over several blocks: the text grows by three
    // bytes per break.
    for (int breaks : {1, 3, 5000, 200000}) {
        std::string text = "head";
        for (int i = 0; i < breaks; ++i)
            text += (i % 3 == 0) ? "<!--" : (i % 3 == 1 ? "</sCript" : "<SCRIPT");
        text += std::string((8 - text.size() % 8) % 8, 't');
        const std::string model = modelWriting(text);
        EXPECT_EQ(streamed(model), reference(model)) << breaks;
        EXPECT_EQ(streamed(model).size(), text.size() + 3u * static_cast<std::size_t>(breaks) + 21 + 2 + 11) << breaks;
    }
}

TEST(DataBlock, RandomModelsGiveTheEncodersTextOfTheWhole)
{
    std::mt19937_64 random(11);
    for (std::size_t n : {std::size_t{1}, std::size_t{29}, std::size_t{65536}, 3 * kModelBlock + 11}) {
        const std::string model = randomBytes(n, random);
        std::string whole(Base122::maxEncodedLength(n), '\0');
        whole.resize(static_cast<std::size_t>(Base122::encodeFile(reinterpret_cast<const unsigned char*>(model.data()),
                                                                  static_cast<std::int64_t>(n),
                                                                  reinterpret_cast<unsigned char*>(whole.data()))));
        EXPECT_EQ(streamed(model), "<script> var data = [\"" + reference::escaped(whole) + "\"];</script>") << n;
    }
}

TEST(DataBlock, ModelFailureIsAModelErrorWithItsText)
{
    std::mt19937_64 random(13);
    const std::string model = randomBytes(4 * kModelBlock + 5, random);
    for (std::size_t failAt : {std::size_t{0}, std::size_t{100}, kModelBlock + 5, 3 * kModelBlock, model.size() - 1}) {
        MemoryModel source(model, failAt);
        QV::Template::OutputString output;
        try {
            writeDataBlock(source, settingsOf(false, 3), output);
            ADD_FAILURE() << "no failure at " << failAt;
        } catch (const ModelError& error) {
            EXPECT_STREQ(error.what(), "Cannot read the model: Input/output error") << failAt;
        }
        EXPECT_LE(output.text().size(), failAt / 7 * 8 + 64) << "nothing past the failure is written";
    }
    MemoryModel small("abc", 1);
    QV::Template::OutputString output;
    EXPECT_THROW(writeDataBlock(small, settingsOf(false), output), ModelError);
}

/// Takes `pieces` writes, then fails like a full disk.
class FailingOutput : public QV::Template::Output {
public:
    explicit FailingOutput(int pieces) : left(pieces) {}
    void print(const std::string& text) override { write(text.data(), text.size()); }
    void write(const char*, std::size_t) override
    {
        if (left-- == 0)
            throw std::system_error(ENOSPC, std::generic_category(), "Writing the page failed");
    }
    int left;
};

TEST(DataBlock, OutputFailurePassesThroughAndStopsTheReading)
{
    std::mt19937_64 random(17);
    const std::string model = randomBytes(40 * kModelBlock, random);
    for (int pieces : {0, 1, 5}) {
        MemoryModel source(model);
        FailingOutput output(pieces);
        try {
            writeDataBlock(source, settingsOf(false), output);
            ADD_FAILURE() << "no failure";
        } catch (const ModelError&) {
            ADD_FAILURE() << "an output failure is not the model's";
        } catch (const std::system_error& error) {
            EXPECT_STREQ(error.what(), "Writing the page failed: No space left on device");
        }
        EXPECT_LT(source.offset(), model.size() / 2) << "reading went on after the output failed";
    }
}

} // namespace
