/*
 * These tests check the template tree end to end. Dictionary stores per-key values, and a template
 * loaded from memory renders Text, Property and Block nodes through its root. Each block reads
 * properties only from its own values. `repeat` snapshots a block into copies, `disable` hides a
 * block with everything under it, and `copy` duplicates a subtree with fresh state. The last tests
 * check the output sinks that a render writes to: a string, standard output and a byte counter.
 */
#include "MemoryLoader.h"

#include "Block.h"
#include "OutputStdout.h"
#include "OutputString.h"
#include "Property.h"
#include "Text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace QV::Template {
namespace {

using Testing::LoadedTemplate;
using Testing::rendered;

TEST(Dictionary, MissingKeyGivesEmptyValue)
{
    Dictionary values;
    values.set("a", "1");
    // `find` returns an empty string for a missing key. `lookup` returns null instead, which is
    // how a missing key is told apart from an empty value.
    EXPECT_EQ(values.find("b"), "");
    EXPECT_EQ(values.lookup("b"), nullptr);
    EXPECT_EQ(values.find("a"), "1");
}

// `entries` lists keys in insertion order. Setting "a" again changes its value but keeps it first.
TEST(Dictionary, SetTwiceReplacesTheValueInItsFirstPlace)
{
    Dictionary values;
    values.set("a", "1");
    values.set("b", "2");
    values.set("a", "3");
    const std::vector<Dictionary::Entry> expected{{"a", "3"}, {"b", "2"}};
    EXPECT_EQ(values.entries(), expected);
}

// Keys match case-sensitively and over all their bytes. "a" does not match the 3-byte "a\0b",
// since the NUL does not end the key.
TEST(Dictionary, KeysAreCaseSensitiveAndCompareWholeBytes)
{
    Dictionary values;
    values.set("ENCODING", "upper");
    values.set("encoding", "lower");
    values.set(std::string("a\0b", 3), "with nul");
    EXPECT_EQ(values.find("ENCODING"), "upper");
    EXPECT_EQ(values.find("encoding"), "lower");
    EXPECT_EQ(values.find("a"), "");
    EXPECT_EQ(values.find(std::string("a\0b", 3)), "with nul");
    EXPECT_EQ(values.entries().size(), 3u);
}

// The 1 MiB strings are far past any small-string buffer, so matching data pointers show that the
// moved-in storage itself is stored. This holds for a replacement too.
TEST(Dictionary, SetByMoveKeepsTheValuesStorage)
{
    Dictionary values;
    std::string large(1 << 20, 'q');
    const char* storage = large.data();
    values.set("QVMX", std::move(large));
    EXPECT_EQ(values.lookup("QVMX")->data(), storage);

    std::string replacement(1 << 20, 'r');
    storage = replacement.data();
    values.set("QVMX", std::move(replacement));
    EXPECT_EQ(values.lookup("QVMX")->data(), storage);
}

// A property with no value renders as nothing, and the text around it still prints.
TEST(Rendering, MissingKeyRendersNothingAndLeavesTheTextAround)
{
    LoadedTemplate page("<{{ missing }}>{{ there }}");
    page.root.set("there", "!");
    EXPECT_EQ(rendered(page.root), "<>!");
}

// Nothing falls back to the root's values. With only the root's v set, both block levels print
// nothing, and each level fills in only when its own v is set.
TEST(Rendering, PropertyInsideABlockSeesOnlyTheBlocksValues)
{
    LoadedTemplate page("{{ v }}|{% block b %}{{ v }}{% block inner %}{{ v }}{% endblock %}{% endblock %}");
    page.root.set("v", "root");
    EXPECT_EQ(rendered(page.root), "root|");
    page.root.block("b").set("v", "block");
    EXPECT_EQ(rendered(page.root), "root|block");
    page.root.block("b").block("inner").set("v", "inner");
    EXPECT_EQ(rendered(page.root), "root|blockinner");
}

// Disabling the outer block hides the inner one whatever the inner's state. Each block keeps its
// own enabled flag.
TEST(Rendering, DisabledBlockHidesItsNestedBlocksUntilEnabled)
{
    LoadedTemplate page("a{% block outer %}b{% block inner %}c{% endblock %}d{% endblock %}e");
    Block& outer = page.root.block("outer");
    outer.disable();
    EXPECT_EQ(rendered(page.root), "ae");
    outer.enable();
    outer.block("inner").disable();
    EXPECT_EQ(rendered(page.root), "abde");
    outer.block("inner").enable();
    EXPECT_EQ(rendered(page.root), "abcde");
}

// `repeat` copies the block's values at that moment. `row[1]` edits one copy only, and later sets
// on the block reach no copy.
TEST(Repeat, CopiesCarryTheBlocksValuesAndTakeTheirOwn)
{
    LoadedTemplate page("[{% block row %}{{ v }};{% endblock %}]");
    Block& row = page.root.block("row");
    row.set("v", "x");
    row.repeat(3);
    EXPECT_EQ(rendered(page.root), "[x;x;x;]");
    row[1].set("v", "y");
    EXPECT_EQ(rendered(page.root), "[x;y;x;]");
    // Values set on the block after repeating reach none of the copies.
    row.set("v", "late");
    EXPECT_EQ(rendered(page.root), "[x;y;x;]");
}

// Zero copies render nothing, yet the text around the block stays.
TEST(Repeat, ZeroCopiesRenderNothing)
{
    LoadedTemplate page("[{% block row %}text{% endblock %}]");
    page.root.block("row").repeat(0);
    EXPECT_EQ(rendered(page.root), "[]");
}

// Repeating again rebuilds the copies from the block's current values and drops the old copies and
// their edits. After `repeat(1)`, index 1 is out of range.
TEST(Repeat, RepeatingAgainStartsFromTheBlocksCurrentContent)
{
    LoadedTemplate page("[{% block row %}{{ v }};{% endblock %}]");
    Block& row = page.root.block("row");
    row.set("v", "first");
    row.repeat(2);
    row[0].set("v", "gone");
    row.set("v", "second");
    row.repeat(1);
    EXPECT_EQ(rendered(page.root), "[second;]");
    EXPECT_THROW(row[1], std::out_of_range);
}

// Indexing is range-checked through both the const and non-const overloads. Before any repeat
// there are no copies, so even index 0 throws.
TEST(Repeat, IndexIsCheckedBeforeAndAfterRepeating)
{
    LoadedTemplate page("{% block row %}{% endblock %}");
    Block& row = page.root.block("row");
    EXPECT_THROW(row[0], std::out_of_range);
    row.repeat(2);
    EXPECT_NO_THROW(row[1]);
    EXPECT_THROW(row[2], std::out_of_range);
    const Block& constRow = row;
    EXPECT_THROW(constRow[2], std::out_of_range);
}

// Copies of the outer block hold the inner block's content and values. They do not carry its
// disabled or repeated state, so each copy prints "<i>".
TEST(Repeat, NestedBlocksStartAfreshInEveryCopy)
{
    LoadedTemplate page("{% block outer %}<{% block inner %}{{ v }}{% endblock %}>{% endblock %}");
    Block& outer = page.root.block("outer");
    Block& inner = outer.block("inner");
    inner.set("v", "i");
    inner.repeat(3);
    inner.disable();
    EXPECT_EQ(rendered(page.root), "<>");
    // Copies of the outer block hold an enabled, unrepeated inner block with its values.
    outer.repeat(2);
    EXPECT_EQ(rendered(page.root), "<i><i>");
    const Block& copied = outer[0].block("inner");
    EXPECT_TRUE(copied.isEnabled());
    EXPECT_FALSE(copied.isRepeated());
    EXPECT_THROW(static_cast<void>(copied[0]), std::out_of_range);
}

// Disabling a repeated block hides all of its copies.
TEST(Repeat, RepeatedBlockCopiesKeepTheirOwnState)
{
    LoadedTemplate page("{% block row %}{{ v }}{% endblock %}");
    Block& row = page.root.block("row");
    row.repeat(3);
    for (std::size_t i = 0; i < 3; ++i)
        row[i].set("v", std::to_string(i));
    EXPECT_EQ(rendered(page.root), "012");
    row.disable();
    EXPECT_EQ(rendered(page.root), "");
}

// `block` looks only at direct children and takes the first in document order. Disabling "twin"
// therefore hides "1" and leaves "2".
TEST(BlockLookup, FindsOnlyDirectChildrenAndTheFirstOfTwins)
{
    LoadedTemplate page("{% block a %}{% block nested %}{% endblock %}{% endblock %}"
                        "{% block twin %}1{% endblock %}{% block twin %}2{% endblock %}");
    EXPECT_NO_THROW(page.root.block("a").block("nested"));
    page.root.block("twin").disable();
    EXPECT_EQ(rendered(page.root), "2");

    try {
        // A name that is not a direct child throws the int 0. The lookup is case-sensitive, so "A"
        // throws as well.
        page.root.block("nested");
        FAIL() << "a nested block was found from the root";
    } catch (int value) {
        EXPECT_EQ(value, 0);
    }
    EXPECT_THROW(page.root.block("A"), int);
}

TEST(Copy, BlockCopyIsDeepAndDropsTheState)
{
    Block original("b");
    original.set("k", "v");
    original.append(std::make_unique<Text>("t"));
    original.append(std::make_unique<Property>("k"));
    original.disable();
    original.repeat(2);

    // `copy` returns a node pointer. The cast is needed to reach Block members, and it relies on
    // the name check above.
    const auto copy = original.copy();
    ASSERT_TRUE(copy->isBlockNamed("b"));
    const auto& block = static_cast<const Block&>(*copy);
    EXPECT_TRUE(block.isEnabled());
    EXPECT_FALSE(block.isRepeated());
    EXPECT_THROW(static_cast<void>(block[0]), std::out_of_range);

    original.set("k", "changed");
    OutputString output;
    // An empty dictionary is passed, yet the property prints "v". The copied block reads its own
    // values, taken at copy time, so the later change to the original does not reach it.
    block.render(output, Dictionary());
    EXPECT_EQ(output.text(), "tv");
}

TEST(Copy, OnlyBlocksAnswerToTheirName)
{
    // Only a Block whose name matches exactly, case included, answers true.
    EXPECT_FALSE(Text("b").isBlockNamed("b"));
    EXPECT_FALSE(Property("b").isBlockNamed("b"));
    EXPECT_FALSE(Node().isBlockNamed("b"));
    EXPECT_TRUE(Block("b").isBlockNamed("b"));
    EXPECT_FALSE(Block("b").isBlockNamed("B"));
}

// Each render appends to the output without clearing it.
TEST(TemplateRoot, RendersTwiceIntoOneOutput)
{
    LoadedTemplate page("a{{ v }}");
    page.root.set("v", "b");
    OutputString output;
    page.root.render(output);
    page.root.render(output);
    EXPECT_EQ(output.text(), "abab");
}

// On the root, `disable` and `repeat` do not change what renders.
TEST(TemplateRoot, IgnoresItsOwnBlockState)
{
    LoadedTemplate page("a");
    page.root.disable();
    page.root.repeat(0);
    EXPECT_EQ(rendered(page.root), "a");
}

// `clear` empties the tree, the values and the fragments. Block lookups then throw.
TEST(TemplateRoot, ClearDropsTreeAndValues)
{
    LoadedTemplate page("a{{ v }}{% block b %}c{% endblock %}");
    page.root.set("v", "b");
    page.root.clear();
    EXPECT_EQ(rendered(page.root), "");
    EXPECT_TRUE(page.root.entries().empty());
    EXPECT_TRUE(page.root.fragments().empty());
    EXPECT_THROW(page.root.block("b"), int);
}

// `take` moves the text out, so the returned string keeps the same storage. The output is left
// empty and can be used again.
TEST(OutputString, KeepsEveryByteAndGivesItsTextAwayWithoutCopying)
{
    OutputString output;
    output.print(std::string("a\0b", 3));
    output.print(std::string(1 << 20, 'z'));
    const char* storage = output.text().data();
    const std::string page = output.take();
    EXPECT_EQ(page.data(), storage);
    EXPECT_EQ(page.size(), 3u + (1u << 20));
    EXPECT_EQ(page.substr(0, 3), std::string("a\0b", 3));
    EXPECT_TRUE(output.text().empty());
    output.print("again");
    EXPECT_EQ(output.take(), "again");
}

TEST(OutputStdout, WritesEveryByteToStandardOutput)
{
    LoadedTemplate page("a{{ v }}c");
    page.root.set("v", std::string("b\0", 2));
    OutputStdout output;
    testing::internal::CaptureStdout();
    page.root.render(output);
    // The captured bytes keep the NUL from the value, so the expected string is built with an
    // explicit length of 4.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("ab\0c", 4));
}

TEST(OutputLength, CountsWhatARenderPrints)
{
    LoadedTemplate page("abc{{ v }}{% block b %}{{ v }}{% endblock %}");
    page.root.set("v", std::string(1000, 'v'));
    OutputLength length;
    page.root.render(length);
    // The count must equal the rendered size: 3 bytes of "abc" plus 1000 from the root's v, with
    // nothing from the block, which has no v of its own, for 1003 bytes.
    EXPECT_EQ(length.length(), rendered(page.root).size());
}

} // namespace
} // namespace QV::Template
