/*
 * Checks how a Template is built from files. Include tags splice their file's tokens into
 * whichever node is open at the tag, so a block may open in one file and close in another. End
 * tags with nothing open are ignored. Include depth, include count and block depth are all capped.
 * Each test runs in a scratch directory because every name, included ones too, resolves from the
 * working directory.
 */
#include "LoaderFile.h"
#include "MemoryLoader.h"

#include "Property.h"
#include "Text.h"

#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace QV::Template {
namespace {

namespace fs = std::filesystem;
using Testing::rendered;

/// Runs each test inside a fresh scratch directory, since includes resolve from there.
class LoadingFiles : public testing::Test {
protected:
    void SetUp() override
    {
        previous = fs::current_path();
        fs::current_path(scratch.path());
    }

    void TearDown() override
    {
        fs::current_path(previous);
    }

    static void write(const fs::path& name, const std::string& content)
    {
        if (name.has_parent_path())
            fs::create_directories(name.parent_path());
        std::ofstream(name, std::ios::binary) << content;
    }

    std::string load(const char* name)
    {
        root.load(name);
        return rendered(root);
    }

    LoaderFile loader;
    Template root{loader};
    fs::path previous;
    qv_testing::ScratchDir scratch;
};

/// "Text:x" or "Property:x" or "Block:x" per fragment, to compare tree shapes.
std::vector<std::string> shape(const Node& node)
{
    std::vector<std::string> parts;
    for (const auto& fragment : node.fragments()) {
        if (const auto* text = dynamic_cast<const Text*>(fragment.get()))
            parts.push_back("Text:" + text->text());
        else if (const auto* property = dynamic_cast<const Property*>(fragment.get()))
            parts.push_back("Property:" + property->name());
        else if (const auto* block = dynamic_cast<const Block*>(fragment.get()))
            parts.push_back("Block:" + block->name());
    }
    return parts;
}

TEST_F(LoadingFiles, IncludedContentLandsWhereTheTagStands)
{
    write("main.html", "A{% include part.html %}C");
    write("part.html", "B{{ v }}");
    root.load("main.html");
    // Texts from the two files stay separate fragments: A and B are not merged even though they
    // touch.
    EXPECT_EQ(shape(root), (std::vector<std::string>{"Text:A", "Text:B", "Property:v", "Text:C"}));
    root.set("v", "value");
    EXPECT_EQ(rendered(root), "ABvalueC");
}

TEST_F(LoadingFiles, IncludeInsideABlockBelongsToTheBlock)
{
    write("main.html", "<{% block b %}[{% include part.html %}]{% endblock %}>");
    write("part.html", "{{ v }}");
    root.load("main.html");
    // The include reads into the top of the shared node stack, which is block b, so its tokens
    // land inside the block.
    ASSERT_EQ(shape(root.block("b")), (std::vector<std::string>{"Text:[", "Property:v", "Text:]"}));
    root.block("b").set("v", "in");
    EXPECT_EQ(rendered(root), "<[in]>");
    root.block("b").disable();
    EXPECT_EQ(rendered(root), "<>");
}

TEST_F(LoadingFiles, BlockOpenedInAnIncludeClosesInTheIncluder)
{
    write("main.html", "a{% include open.html %}b{% endblock %}c");
    write("open.html", "{% block b %}x");
    root.load("main.html");
    // The node stack outlives open.html, so b stays open and takes the includer's text b until
    // main.html's end tag pops it.
    EXPECT_EQ(shape(root), (std::vector<std::string>{"Text:a", "Block:b", "Text:c"}));
    EXPECT_EQ(shape(root.block("b")), (std::vector<std::string>{"Text:x", "Text:b"}));
}

TEST_F(LoadingFiles, EndTagInAnIncludeClosesTheIncludersBlock)
{
    write("main.html", "{% block b %}x{% include close.html %}y");
    write("close.html", "1{% endblock %}2");
    root.load("main.html");
    // The end tag in close.html pops b, so 2 joins the root before y, and b keeps only x and 1.
    EXPECT_EQ(shape(root), (std::vector<std::string>{"Block:b", "Text:2", "Text:y"}));
    EXPECT_EQ(shape(root.block("b")), (std::vector<std::string>{"Text:x", "Text:1"}));
}

TEST_F(LoadingFiles, UnclosedBlockKeepsEverythingAfterItsStart)
{
    write("main.html", "a{% block b %}b{% block c %}c");
    root.load("main.html");
    EXPECT_EQ(shape(root), (std::vector<std::string>{"Text:a", "Block:b"}));
    EXPECT_EQ(shape(root.block("b").block("c")), (std::vector<std::string>{"Text:c"}));
    EXPECT_EQ(rendered(root), "abc");
}

TEST_F(LoadingFiles, EndTagAtTheRootIsIgnored)
{
    write("main.html", "a{% endblock %}{% endblock %}b{{ v }}{% block x %}c{% endblock %}{% endblock %}d");
    root.load("main.html");
    root.set("v", "V");
    // End tags at the root find only the root on the stack and are skipped. Of the two end tags
    // after x, the first closes x and the second is skipped.
    EXPECT_EQ(rendered(root), "abVcd");
    EXPECT_EQ(shape(root), (std::vector<std::string>{"Text:a", "Text:b", "Property:v", "Block:x", "Text:d"}));
}

TEST_F(LoadingFiles, EmptyMissingAndUnnamedIncludesAddNothing)
{
    // The two spaces make an empty name, which still matches the include form. All three includes
    // get empty text and so add no tokens.
    write("main.html", "a{% include empty.html %}b{% include missing.html %}c{% include  %}d");
    write("empty.html", "");
    root.load("main.html");
    EXPECT_EQ(shape(root), (std::vector<std::string>{"Text:a", "Text:b", "Text:c", "Text:d"}));
}

TEST_F(LoadingFiles, MissingMainTemplateLoadsEmpty)
{
    write("main.html", "old");
    root.load("main.html");
    // clear runs before reading, so the old tree is gone even though absent.html yields only empty
    // text.
    root.load("absent.html");
    EXPECT_TRUE(root.fragments().empty());
    root.load("");
    EXPECT_EQ(rendered(root), "");
}

TEST_F(LoadingFiles, SelfIncludeStopsAtTheNestingLimit)
{
    write("self.html", "x{% include self.html %}y");
    const std::string limit(Template::maxIncludeDepth, 'x');
    // The top file reads with one tokenizer on the stack, and each include adds one. At 64 the
    // include is dropped, so 64 copies print x and then y.
    EXPECT_EQ(load("self.html"), limit + std::string(Template::maxIncludeDepth, 'y'));
}

TEST_F(LoadingFiles, CycleThroughOtherFilesStops)
{
    write("a.html", "a{% include b.html %}");
    write("b.html", "b{% include a.html %}.");
    std::string expected;
    for (std::size_t depth = 0; depth < Template::maxIncludeDepth; ++depth)
        expected += depth % 2 ? "b" : "a";
    // Sixty-four files alternate a and b, starting with a. Only the 32 b files print a period,
    // each after its include returns.
    expected += std::string(Template::maxIncludeDepth / 2, '.');
    EXPECT_EQ(load("a.html"), expected);
}

TEST_F(LoadingFiles, BranchingSelfIncludeStopsAtTheIncludeBudget)
{
    // Each copy includes itself twice: without a budget this would run 2^64 times.
    write("twice.html", "x{% include twice.html %}{% include twice.html %}");
    // Each accepted include raises includeCount until it reaches 1024, so the top file plus 1024
    // included copies give 1025 x's.
    EXPECT_EQ(load("twice.html"), std::string(Template::maxIncludes + 1, 'x'));
}

TEST_F(LoadingFiles, IncludesResolveFromTheWorkingDirectory)
{
    write("sub/main.html", "<{% include part.html %}>");
    write("sub/part.html", "beside the includer");
    write("part.html", "working directory");
    // sub/main.html names part.html, and the file found is the working-directory one, not the one
    // beside the includer.
    EXPECT_EQ(load("sub/main.html"), "<working directory>");
}

TEST_F(LoadingFiles, ReloadingReplacesTreeAndValues)
{
    write("first.html", "1{{ v }}{% block b %}{% endblock %}");
    write("second.html", "2{{ v }}");
    root.load("first.html");
    root.set("v", "set");
    root.load("second.html");
    // Loading clears values too, so v prints nothing and block b no longer exists; looking up an
    // absent block throws an int.
    EXPECT_EQ(rendered(root), "2");
    EXPECT_TRUE(root.entries().empty());
    EXPECT_THROW(root.block("b"), int);
}

TEST_F(LoadingFiles, FileBytesAreTakenAsTheyAreUpToANul)
{
    write("bom.html", "\xEF\xBB\xBFpage\r\n\xFF{{ v }}");
    EXPECT_EQ(load("bom.html"), "\xEF\xBB\xBFpage\r\n\xFF");
    write("nul.html", std::string("before\0{{ v }}after", 19));
    // The length 19 keeps the embedded NUL in the file. The tokenizer stops at it, so the property
    // and after are never read.
    EXPECT_EQ(load("nul.html"), "before");
}

TEST_F(LoadingFiles, WideNameIsNarrowedByteForByte)
{
    const std::string name = "caf\xC3\xA9.html";
    write(name, "wide {% include part.html %}");
    write("part.html", "and narrow");
    std::wstring wide;
    for (char c : name)
        wide.push_back(static_cast<wchar_t>(static_cast<signed char>(c))); // how paths are widened
    root.load(wide.c_str());
    EXPECT_EQ(rendered(root), "wide and narrow");
}

TEST_F(LoadingFiles, LoaderFileGivesTheWholeTextOrAnEmptyOne)
{
    write("data.html", "abc");
    fs::create_directories("folder");
    ASSERT_EQ(mkfifo("pipe.html", 0600), 0); // must not wait for a writer
    write("empty.html", "");
    struct Case {
        const char* name;
        const char* text;
        bool readable; // readFile gives a text
    } const cases[] = {{"data.html", "abc", true}, {"empty.html", "", true},  {"missing.html", "", false},
                       {"folder", "", false},      {"pipe.html", "", false}, {"", "", false}};
    for (const Case& c : cases) {
        const TextBuffer text = loader.load(c.name);
        // load never returns null: missing files, folders, pipes and the empty name all come back
        // as empty text.
        ASSERT_NE(text, nullptr) << c.name;
        EXPECT_STREQ(text.get(), c.text) << c.name;
        const std::optional<TextBuffer> read = LoaderFile::readFile(c.name);
        // readFile, unlike load, tells an empty file, which has a value, apart from one that
        // cannot be read.
        EXPECT_EQ(read.has_value(), c.readable) << c.name;
        if (read) {
            EXPECT_STREQ(read->get(), c.text) << c.name;
        }
    }
    EXPECT_STREQ(loader.load(L"data.html").get(), "abc");
    EXPECT_STREQ(loader.load(L"missing.html").get(), "");
}

TEST(LoadingByName, NestingPastTheBlockLimitKeepsTheContentInTheDeepestBlock)
{
    // Far deeper than any stack could render recursively.
    const std::size_t depth = 100000;
    std::string text;
    for (std::size_t level = 0; level < depth; ++level)
        text += "{% block b %}" + std::to_string(level % 10);
    for (std::size_t level = 0; level < depth; ++level)
        text += "{% endblock %}";
    Testing::LoadedTemplate page(text + "end");

    std::string expected;
    for (std::size_t level = 0; level < depth; ++level)
        expected += std::to_string(level % 10);
    EXPECT_EQ(rendered(page.root), expected + "end");

    const Node* node = &page.root;
    // Pushing stops once the stack holds the root and 1024 blocks, so exactly 1024 nested b blocks
    // exist.
    for (std::size_t level = 0; level < Template::maxBlockDepth; ++level)
        node = &node->block("b");
    EXPECT_THROW(node->block("b"), int);
    // The deepest block keeps its own digit plus those of the 98976 dropped tags, 98977 fragments
    // in all. Their end tags use up droppedBlocks before the last 1024 pop the real blocks, so end
    // reaches the root.
    EXPECT_EQ(node->fragments().size(), depth - Template::maxBlockDepth + 1);
    EXPECT_EQ(shape(page.root), (std::vector<std::string>{"Block:b", "Text:end"}));
}

TEST(LoadingByName, WideLoadReadsTheTopFileWideAndEveryIncludeNarrow)
{
    Testing::MemoryLoader loader;
    loader.files = {{"main", "{% include a %}"}, {"a", "{% include b %}"}, {"b", "end"}};
    Template root(loader);
    root.load(L"main");
    // Only the top name goes through the wide load; each include passes its token's narrow name,
    // as the requests show.
    EXPECT_EQ(loader.requests, (std::vector<std::string>{"wide:main", "a", "b"}));
    EXPECT_EQ(rendered(root), "end");
}

} // namespace
} // namespace QV::Template
