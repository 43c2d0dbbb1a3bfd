// Rendering without holding the page or a large value: values produced while rendering, and
// the output that writes to a file as the template renders.

#include "MemoryLoader.h"

#include "Block.h"
#include "OutputFile.h"
#include "OutputString.h"

#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace QV::Template {
namespace {

namespace fs = std::filesystem;
using Testing::LoadedTemplate;
using Testing::rendered;

// Fixture for tests that write a real file. Members are built in declaration order, so `scratch`
// exists before `path` is formed inside it as page.html.
class ScratchFile : public testing::Test {
protected:
    const qv_testing::ScratchDir scratch;
    const fs::path path = scratch / "page.html";
};

// The producer runs each time its property renders and holds no text. The two root tags give two
// calls. The tag inside the block adds none, because the block has no value of its own. `find`
// runs the producer once more, giving the third call, while `lookup` finds no stored text and does
// not call it.
TEST(ProducedValue, PrintsWhereItsPropertyStandsEachTimeItRenders)
{
    LoadedTemplate page("<{{ data }}|{{ data }}>{% block b %}{{ data }}{% endblock %}");
    int calls = 0;
    page.root.set("data", [&calls](Output& output) {
        ++calls;
        output.write("x\0y", 3);
        output.print("z");
    });
    // The expected string is built with an explicit length of 11 because it contains NUL bytes,
    // which a plain literal would cut short.
    EXPECT_EQ(rendered(page.root), std::string("<x\0yz|x\0yz>", 11)) << "the block has no value of its own";
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(page.root.find("data"), std::string("x\0yz", 4));
    EXPECT_EQ(page.root.lookup("data"), nullptr) << "no text is held";
    EXPECT_EQ(calls, 3);
}

// `set` with a producer replaces a text under the same key, and a text replaces a producer.
// `entries` lists only keys that hold text. `print` writes the producer's output or the text, and
// nothing for a missing key, so the output is "made a" + "" + "2".
TEST(ProducedValue, ReplacesAndIsReplacedByAText)
{
    Dictionary values;
    values.set("a", "1");
    values.set("b", [](Output& output) { output.print("made"); });
    values.set("a", [](Output& output) { output.print("made a"); });
    EXPECT_EQ(values.find("a"), "made a");
    EXPECT_EQ(values.entries(), (std::vector<Dictionary::Entry>{})) << "no text is held for either key";
    values.set("b", "2");
    EXPECT_EQ(values.find("b"), "2");
    EXPECT_EQ(values.entries(), (std::vector<Dictionary::Entry>{{"b", "2"}}));
    OutputString output;
    values.print("a", output);
    values.print("missing", output);
    values.print("b", output);
    EXPECT_EQ(output.text(), "made a2");
}

// All copies share one producer and its captured counter, so the three copies print 1, 2, 3 in
// render order.
TEST(ProducedValue, CopiesOfARepeatedBlockCallTheSameProducer)
{
    LoadedTemplate page("{% block row %}[{{ v }}]{% endblock %}");
    int calls = 0;
    page.root.block("row").set("v", [&calls](Output& output) { output.print(std::to_string(++calls)); });
    page.root.block("row").repeat(3);
    EXPECT_EQ(rendered(page.root), "[1][2][3]");
    page.root.clear();
    EXPECT_EQ(rendered(page.root), "");
}

TEST_F(ScratchFile, OutputFileWritesEveryPieceInOrder)
{
    // Small pieces gather in the buffer, large ones go to the file where they lie; the order
    // holds across both.
    LoadedTemplate page("head{{ big }}middle{{ small }}{{ big }}tail\n");
    // The value is three buffers plus 17 bytes, so it cannot fit the buffer. It arrives as a
    // 10-byte write followed by the rest. The same render into an OutputString is the reference
    // for the file's content.
    const std::string big(3 * OutputFile::bufferSize + 17, 'B');
    page.root.set("big", [&big](Output& output) {
        output.write(big.data(), 10);
        output.write(big.data() + 10, big.size() - 10);
    });
    page.root.set("small", std::string("s\0s", 3));
    const std::string expected = rendered(page.root);
    {
        OutputFile output(path.c_str());
        page.root.render(output);
        // The output is flushed inside the scope, before its destructor runs, so the file is
        // complete when it is read back.
        output.flush();
    }
    EXPECT_EQ(qv_testing::readFile(path), expected);

    // On a descriptor the caller keeps: what is gathered reaches it when the output goes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    // The descriptor is reopened with O_TRUNC, so the file starts empty for the second half of the
    // test.
    ASSERT_GE(fd, 0);
    {
        // Only `print` is called and nothing is flushed. The gathered text still reaches the
        // descriptor when `output` is destroyed, and the "!" written afterwards lands after it.
        OutputFile output(fd);
        output.print("only gathered");
    }
    EXPECT_EQ(::write(fd, "!", 1), 1) << "the descriptor stays open";
    ::close(fd);
    EXPECT_EQ(qv_testing::readFile(path), "only gathered!");
}

// /dev/full accepts the open, so the failure surfaces at the first flush. The error carries
// ENOSPC, and its message is the given prefix, a colon, and the system text.
TEST(OutputFileFailure, ReportsTheReasonAndWritesNothingMore)
{
    // /dev/full takes the open and refuses every write.
    OutputFile output("/dev/full", "Writing the page failed");
    output.print("gathered");
    try {
        output.flush();
        ADD_FAILURE() << "the write did not fail";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::error_code(ENOSPC, std::generic_category()));
        EXPECT_STREQ(error.what(), "Writing the page failed: No space left on device");
    }
    // After the failed flush, a later write as large as the buffer also throws.
    EXPECT_THROW(output.write(std::string(OutputFile::bufferSize, 'x').data(), OutputFile::bufferSize), std::system_error);

    try {
        // A failed open throws from the constructor with the same prefix-and-reason message.
        OutputFile missing("/nonexistent-folder/page.html", "Opening failed");
        ADD_FAILURE() << "opened a file in a missing folder";
    } catch (const std::system_error& error) {
        EXPECT_STREQ(error.what(), "Opening failed: No such file or directory");
    }
}

} // namespace
} // namespace QV::Template
