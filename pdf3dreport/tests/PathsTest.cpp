/*
 * zkGlobals path splitting, case-blind comparison and byte-to-wide conversion with code page 1252
 * are checked here. W widens a narrow string so the wide overloads can be checked on the same
 * text.
 */
#include <string>

#include <gtest/gtest.h>

#include "zkGlobals.h"

namespace {

std::wstring W(const std::string& s)
{
    return zkGlobals::encodeString1(s, 1252);
}

TEST(PathHelpers, SplitPathsByTheirOwnSeparators)
{
    // Narrow overloads split only at backslashes, so a slash path comes back whole, yet
    // GetFileNameWithExtn splits only at slashes. Wide overloads take both separators, and with
    // both present "C:\a/b.txt" gives path "C:" and name "a/b".
    EXPECT_EQ(zkGlobals::GetPathFromFileName(std::string("C:\\dir\\model.u3d")), "C:\\dir");
    EXPECT_EQ(zkGlobals::GetFileNameFromFullPath(std::string("C:\\dir\\model.u3d")), "model");
    EXPECT_EQ(zkGlobals::GetFileNameWithExtn("C:\\dir\\model.u3d"), "C:\\dir\\model.u3d");
    EXPECT_EQ(zkGlobals::GetPathFromFileName(std::string("/tmp/job/model.u3d")), "/tmp/job/model.u3d");
    EXPECT_EQ(zkGlobals::GetPathFromFileName(W("/tmp/job/model.u3d")), W("/tmp/job"));
    EXPECT_EQ(zkGlobals::GetFileNameFromFullPath(std::string("/tmp/job/model.u3d")), "/tmp/job/model");
    EXPECT_EQ(zkGlobals::GetFileNameFromFullPath(W("/tmp/job/model.u3d")), W("model"));
    EXPECT_EQ(zkGlobals::GetFileNameWithExtn("/tmp/job/model.u3d"), "model.u3d");
    EXPECT_EQ(zkGlobals::GetFileNameFromFullPath(W("model.u3d")), W(""));
    EXPECT_EQ(zkGlobals::GetFileExtn("archive.tar.gz"), "gz");
    // The extension is whatever follows the last dot, slashes included.
    EXPECT_EQ(zkGlobals::GetFileExtn("dir.old/file"), "old/file");
    EXPECT_EQ(zkGlobals::GetFileExtn("README"), "");
    EXPECT_EQ(zkGlobals::GetFileNameFromFullPath(W("C:\\a/b.txt")), W("a/b"));
    EXPECT_EQ(zkGlobals::GetPathFromFileName(W("C:\\a/b.txt")), W("C:"));
    EXPECT_EQ(zkGlobals::GetPathFromFileName(W("model.u3d")), W("model.u3d"));
}

TEST(PathHelpers, StrCompareIgnoresAsciiCaseOnly)
{
    std::string abc = "ABC", lower = "abc", longer = "abcd", empty1, empty2;
    EXPECT_TRUE(zkGlobals::StrCompare(abc, lower));
    EXPECT_FALSE(zkGlobals::StrCompare(lower, longer));
    EXPECT_TRUE(zkGlobals::StrCompare(empty1, empty2));
}

TEST(PathHelpers, WideningRoundTripsEveryByte)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::wstring wide = zkGlobals::encodeString1(all, 1252);
    ASSERT_EQ(wide.size(), 256u);
    // Bytes above 0x7F widen as signed values, so 0xE9 becomes -23; decoding 0x20AC gives 0xAC,
    // its low byte.
    EXPECT_EQ(wide[0xE9], -23);
    EXPECT_EQ(wide[0x41], 0x41);
    EXPECT_EQ(zkGlobals::decodeString1(wide, 1252), all);
    EXPECT_EQ(zkGlobals::decodeString1(std::wstring(1, 0x20AC), 1252), "\xAC");
    EXPECT_EQ(zkGlobals::encodeString1("", 1252), L"");
}

} // namespace
