/*
 * Checks CombineArrContents, which appends the entries to a row list, joined by four spaces and at
 * most n to a row, with the last entry (or the first) on a row of its own. Entries builds the
 * labels e1 to eN, and Combine runs the function on a copy of the given rows and returns what that
 * copy ends with.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CombineArrContents.h"

namespace {

using Lines = std::vector<std::string>;

Lines Entries(int count)
{
    Lines entries;
    for (int i = 1; i <= count; ++i)
        entries.push_back(std::to_string(i).insert(0, 1, 'e'));
    return entries;
}

Lines Combine(const Lines& entries, int n, bool lastAlone, Lines rows = {})
{
    CombineArrContents(entries, rows, n, lastAlone);
    return rows;
}

TEST(CombineArrContents, FourPerRowWithTheLastAlone)
{
    // The entries before the last fill rows of four in order: 6 gives e1 to e4, then e5 as a short
    // row, then e6 alone.
    const std::vector<std::pair<int, Lines>> table = {
        {1, {"e1"}},
        {2, {"e1", "e2"}},
        {3, {"e1    e2", "e3"}},
        {4, {"e1    e2    e3", "e4"}},
        {5, {"e1    e2    e3    e4", "e5"}},
        {6, {"e1    e2    e3    e4", "e5", "e6"}},
        {7, {"e1    e2    e3    e4", "e5    e6", "e7"}},
        {8, {"e1    e2    e3    e4", "e5    e6    e7", "e8"}},
        {9, {"e1    e2    e3    e4", "e5    e6    e7    e8", "e9"}},
    };
    for (const auto& [count, rows] : table)
        EXPECT_EQ(Combine(Entries(count), 4, true), rows) << count << " entries";
}

TEST(CombineArrContents, FourPerRowWithTheFirstAlone)
{
    EXPECT_EQ(Combine(Entries(1), 4, false), (Lines{"e1"}));
    EXPECT_EQ(Combine(Entries(3), 4, false), (Lines{"e1", "e2    e3"}));
    EXPECT_EQ(Combine(Entries(5), 4, false), (Lines{"e1", "e2    e3    e4    e5"}));
    EXPECT_EQ(Combine(Entries(7), 4, false), (Lines{"e1", "e2    e3    e4    e5", "e6    e7"}));
}

TEST(CombineArrContents, OnePerRowEitherWay)
{
    EXPECT_EQ(Combine(Entries(3), 1, true), Entries(3));
    EXPECT_EQ(Combine(Entries(3), 1, false), Entries(3));
}

TEST(CombineArrContents, EntriesAreCopiedUnchanged)
{
    // Four empty entries still take their three four-space separators, giving 12 blanks; blanks
    // inside an entry are kept too.
    EXPECT_EQ(Combine({"", "", "", "", "x"}, 4, true), (Lines{std::string(12, ' '), "x"}));
    EXPECT_EQ(Combine({" a b ", "c"}, 4, true), (Lines{" a b ", "c"}));
}

TEST(CombineArrContents, RowsAlreadyPresentStayInFront)
{
    EXPECT_EQ(Combine(Entries(2), 4, true, {"old"}), (Lines{"old", "e1", "e2"}));
}

TEST(CombineArrContents, NoEntriesOrNoWidthAddNothing)
{
    EXPECT_EQ(Combine({}, 4, true, {"old"}), (Lines{"old"}));
    EXPECT_EQ(Combine({}, 4, false), Lines{});
    // A width of zero or below appends no row, even when entries are given.
    EXPECT_EQ(Combine(Entries(3), 0, true), Lines{});
    EXPECT_EQ(Combine(Entries(3), -2, false), Lines{});
}

} // namespace
