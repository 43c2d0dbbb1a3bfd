/*
 * Writes text to a temporary file, runs ReadViewsFile on it and checks the parsed views: name,
 * camera centre, camera-to-centre vector, radius, roll and label rows. The tests trace a layout
 * made of a view count, then per view a name, eight numbers and a label-row count, then per row a
 * field count and its fields. Any whitespace separates the items. Malformed, truncated and
 * oversized inputs check three things: reading stops without losing views already complete,
 * unreadable counts have fixed meanings, and what is kept stays within kMaxViewItems.
 */
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileCloser.h"
#include "RowName.h"
#include "ViewsFile.h"

namespace {

using Row = std::vector<std::string>;

// `readToTheEnd` tells whether the reader left nothing but whitespace unread.
std::vector<SavedView> Read(const std::string& text, bool* readToTheEnd = nullptr)
{
    // ReadViewsFile reads from a FILE*, so the text goes through a real temporary stream that is
    // rewound to its start before reading.
    FilePtr file(std::tmpfile());
    std::fwrite(text.data(), 1, text.size(), file.get());
    std::rewind(file.get());
    auto views = ReadViewsFile(file.get());
    if (readToTheEnd) {
        (void)std::fscanf(file.get(), " ");
        *readToTheEnd = std::fgetc(file.get()) == EOF;
    }
    return views;
}

std::vector<std::string> Names(const std::vector<SavedView>& views)
{
    std::vector<std::string> names;
    for (const auto& view : views)
        names.push_back(view.name);
    return names;
}

TEST(ViewsFile, ReadsTheHostsExampleExactly)
{
    // Trace: count 1, name Front, centre 0 0 0, camera-to-centre 0 0 -1, radius 250, roll 0, one
    // label row whose field count 8 is followed by eight fields.
    const auto views = Read("1\nFront\n0 0 0  0 0 -1  250  0\n1\n8 12.5 3 0 20 40 3 Max Stress\n");
    ASSERT_EQ(views.size(), 1u);
    const SavedView& v = views[0];
    EXPECT_EQ(v.name, "Front");
    EXPECT_EQ((std::vector<float>{v.centre[0], v.centre[1], v.centre[2]}), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ((std::vector<float>{v.toCentre[0], v.toCentre[1], v.toCentre[2]}), (std::vector<float>{0, 0, -1}));
    EXPECT_EQ(v.radius, 250.0f);
    EXPECT_EQ(v.roll, 0.0f);
    // The field count itself is not stored; a row holds only its fields, kept as text.
    EXPECT_EQ(v.labels, (std::vector<Row>{{"12.5", "3", "0", "20", "40", "3", "Max", "Stress"}}));
}

TEST(ViewsFile, KeepsViewsAndLabelRowsInFileOrderWhateverTheWhitespace)
{
    // The host writes line ends of its own platform; tabs and CRLF separate as well.
    const auto views = Read("2\r\nA\t1.5 -2 3e2\t0 0 1 10 -30\r\n2\r\n0\r\n3 a b c\r\n"
                            "B 0 0 0 1 1 1 0.4 90 1 7 1 2 3 4 5 6 T\r\n");
    ASSERT_EQ(Names(views), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(views[0].centre[2], 300.0f);
    EXPECT_EQ(views[0].roll, -30.0f);
    EXPECT_EQ(views[0].labels, (std::vector<Row>{{}, {"a", "b", "c"}}));
    EXPECT_EQ(views[1].radius, 0.4f);
    EXPECT_EQ(views[1].labels, (std::vector<Row>{{"1", "2", "3", "4", "5", "6", "T"}}));
}

// Files that end early or hold something else than the expected item: every view
// whose name and camera were read is kept; the first one without is dropped and
// reading ends there.
struct MalformedCase
{
    const char* what;
    std::string text;
    std::vector<std::string> names;
};

void PrintTo(const MalformedCase& c, std::ostream* os)
{
    *os << c.what;
}

class MalformedViewsFile : public testing::TestWithParam<MalformedCase>
{};

TEST_P(MalformedViewsFile, KeepsTheViewsWhoseNameAndCameraWereRead)
{
    EXPECT_EQ(Names(Read(GetParam().text)), GetParam().names);
}

// A complete view with zero label rows, appended after a bad item to show that nothing after that
// item is read.
const std::string kViewA = "A 0 0 0 0 0 -1 250 0 0\n";

INSTANTIATE_TEST_SUITE_P(
    ViewsFile, MalformedViewsFile,
    testing::Values(
        MalformedCase{"empty", "", {}},
        MalformedCase{"only whitespace", " \n\t\n", {}},
        MalformedCase{"count is no number", "two\n" + kViewA, {}},
        MalformedCase{"count is zero", "0\n" + kViewA, {}},
        MalformedCase{"count is negative", "-3\n" + kViewA, {}},
        MalformedCase{"count larger than the file", "2000000000\n" + kViewA, {"A"}},
        MalformedCase{"name without numbers", "1\nA", {}},
        MalformedCase{"numbers cut short", "1\nA 0 0 0 0 0 -1", {}},
        MalformedCase{"number is garbage", "1\nA 0 0 zero 0 0 -1 250 0 0\n", {}},
        MalformedCase{"label count missing", "1\nA 0 0 0 0 0 -1 250 0", {"A"}},
        MalformedCase{"label count is garbage", "2\nA 0 0 0 0 0 -1 250 0 x\n" + kViewA, {"A"}},
        MalformedCase{"second view cut short", "2\n" + kViewA + "B 1 2", {"A"}},
        MalformedCase{"label row cut short", "1\nA 0 0 0 0 0 -1 250 0 1 7 1 2 3", {"A"}},
        MalformedCase{"label count larger than the file", "1\nA 0 0 0 0 0 -1 250 0 2000000000 0 0", {"A"}},
        MalformedCase{"field count larger than the file", "1\nA 0 0 0 0 0 -1 250 0 1 2000000000 x y", {"A"}},
        MalformedCase{"negative label count", "2\nA 0 0 0 0 0 -1 250 0 -4\nB 0 0 0 0 0 -1 250 0 0", {"A", "B"}},
        MalformedCase{"binary garbage", std::string("\x01\x02\xff\x00\x7f garbage", 14), {}}),
    qv_testing::RowName{});

// A count that cannot be read means no labels, or a row without fields; the rows
// end with the first one that cannot be read whole, keeping the fields it got.
TEST(ViewsFile, UnreadableCountsMeanNoLabelsOrNoFields)
{
    const std::string view = "1\nA 0 0 0 0 0 -1 250 0 ";
    // A trailing blank after roll leaves the label count at end of file, which gives no rows.
    EXPECT_EQ(Read(view).at(0).labels, (std::vector<Row>{}));
    // The count "x" gives no rows, and the numbers after it are not taken as rows.
    EXPECT_EQ(Read(view + "x 7 1 2 3 4 5 6 T").at(0).labels, (std::vector<Row>{}));
    // Two rows are announced; the first reads whole, and the second's field count is missing at
    // end of file, which yields one empty row.
    EXPECT_EQ(Read(view + "2 7 1 2 3 4 5 6 T").at(0).labels,
              (std::vector<Row>{{"1", "2", "3", "4", "5", "6", "T"}, {}}));
    // The first row's field count "x" keeps one empty row and ends the rows, although three were
    // announced.
    EXPECT_EQ(Read(view + "3 x 7 1 2 3 4 5 6 T").at(0).labels, (std::vector<Row>{{}}));
    // A row cut short keeps the three fields it got and ends the rows.
    EXPECT_EQ(Read(view + "2 7 1 2 3").at(0).labels, (std::vector<Row>{{"1", "2", "3"}}));
}

TEST(ViewsFile, NegativeCountsReadAsZero)
{
    // Label count 2, then field counts -5 and 0: both give empty rows, so the view holds two empty
    // rows.
    const auto views = Read("1\nA 0 0 0 0 0 -1 250 0 2 -5 0\n");
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].labels, (std::vector<Row>{{}, {}}));
    EXPECT_TRUE(Read("1\nA 0 0 0 0 0 -1 250 0 -1\n").at(0).labels.empty());
}

TEST(ViewsFile, CutsLongTokensAt1023BytesWithoutShiftingTheItemsAfterThem)
{
    // Tokens of 3000 and 5000 bytes are both cut to 1023, yet the rest of each token is not read
    // as the next item: centre[0] is still 1 and radius 250.
    const std::string longName(3000, 'n');
    const std::string longField(5000, 'f');
    const auto views = Read("1\n" + longName + " 1 2 3 0 0 -1 250 0 1 7 1 2 3 4 5 6 " + longField + "\n");
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].name, std::string(1023, 'n'));
    EXPECT_EQ(views[0].centre[0], 1.0f);
    EXPECT_EQ(views[0].radius, 250.0f);
    ASSERT_EQ(views[0].labels.size(), 1u);
    EXPECT_EQ(views[0].labels[0][6], std::string(1023, 'f'));
}

TEST(ViewsFile, ConsumesFieldsAfterTheEighthWithoutKeepingThem)
{
    // Only fields 0 to 7 are ever used; a row of many fields keeps the file in step.
    std::string row = "12";
    // Builds "12 f0 ... f11": a field count of 12 followed by twelve fields, of which only f0 to
    // f7 are kept.
    for (int i = 0; i < 12; ++i)
        row += " f" + std::to_string(i);
    const auto views = Read("2\nA 0 0 0 0 0 -1 250 0 1 " + row + "\nB 0 0 0 0 0 -1 250 0 0\n");
    ASSERT_EQ(Names(views), (std::vector<std::string>{"A", "B"}));
    // Fields f8 to f11 were consumed, which is why view B parsed correctly above.
    EXPECT_EQ(views[0].labels, (std::vector<Row>{{"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7"}}));
}

// libharu holds no more views, nor labels in one view, than fit one array; the
// reader keeps the first ones and reads past the rest, so what it holds stays
// bounded whatever the file announces and holds.
TEST(ViewsFile, KeepsTheFirstViewsAndLabelRowsLibharuHoldsAndReadsPastTheRest)
{
    // Two more than the reader keeps, so both the limit and reading past it are exercised.
    const std::size_t beyond = kMaxViewItems + 2;
    std::string manyRows = "2\nA 0 0 0 0 0 -1 250 0 " + std::to_string(beyond) + "\n";
    for (std::size_t i = 0; i < beyond; ++i)
        manyRows.append("7 0 0 0 1 1 1 L").append(std::to_string(i)).append("\n");
    manyRows += "B 0 0 0 0 0 -1 250 0 1 7 0 0 0 1 1 1 last\n";
    bool readToTheEnd = false;
    const auto rowViews = Read(manyRows, &readToTheEnd);
    ASSERT_EQ(Names(rowViews), (std::vector<std::string>{"A", "B"})) << "the view after the dropped rows is read";
    ASSERT_EQ(rowViews[0].labels.size(), kMaxViewItems);
    EXPECT_EQ(rowViews[0].labels.front().at(6), "L0");
    EXPECT_EQ(rowViews[0].labels.back().at(6), std::string("L").append(std::to_string(kMaxViewItems - 1)));
    EXPECT_EQ(rowViews[1].labels, (std::vector<Row>{{"0", "0", "0", "1", "1", "1", "last"}}));
    // The dropped rows were consumed: reading reached the end, and view B after them parsed.
    EXPECT_TRUE(readToTheEnd);

    std::string manyViews = std::to_string(beyond) + "\n";
    for (std::size_t v = 0; v < beyond; ++v)
        manyViews.append("V").append(std::to_string(v)).append(" 0 0 0 0 0 -1 250 0 1 7 0 0 0 1 1 1 T\n");
    readToTheEnd = false;
    const auto views = Read(manyViews, &readToTheEnd);
    ASSERT_EQ(views.size(), kMaxViewItems);
    EXPECT_EQ(views.front().name, "V0");
    EXPECT_EQ(views.back().name, std::string("V").append(std::to_string(kMaxViewItems - 1)));
    // The last kept view still has its own label row, so dropping later views leaves earlier ones
    // whole.
    EXPECT_EQ(views.back().labels.size(), 1u);
    EXPECT_TRUE(readToTheEnd);
}

} // namespace
