// The byte-string helpers and the run log's pieces.

#include "RunLog.h"
#include "ScopedEnv.h"
#include "ScratchFiles.h"
#include "StringHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

namespace {

// Builds a 256-byte string in which index i holds byte value i, so a single input covers every
// byte, including the ones with the high bit set.
std::string allBytes()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

// Widening sign-extends each byte as a signed char. Byte 0x41 stays 'A', byte 0x80 becomes -128
// and byte 0xFF becomes -1, which the casts to long make visible.
TEST(StringHelpers, WideningKeepsEveryByteAndItsSign)
{
    const std::string bytes = allBytes();
    const std::wstring wide = encodeString(bytes, kCodePage);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(wide[0x41], L'A');
    EXPECT_EQ(static_cast<long>(wide[0x80]), -128);
    EXPECT_EQ(static_cast<long>(wide[0xFF]), -1);
    // Narrowing the widened text gives back all 256 input bytes in order, so widening loses
    // nothing. In the next check, element 0x1E9 narrows to 0xE9.
    EXPECT_EQ(decodeString(wide, kCodePage), bytes);
    // Narrowing keeps the low 8 bits of any element.
    EXPECT_EQ(decodeString(std::wstring{static_cast<wchar_t>(0x1E9), static_cast<wchar_t>(0x41)}, 1252), "\xE9" "A");
}

TEST(StringHelpers, FileExtensionIsAfterTheLastDotLowerCased)
{
    const struct { const wchar_t* path; const wchar_t* ext; } cases[] = {
        {L"page.HTML", L"html"},     {L"archive.tar.gz", L"gz"}, {L"dir.old/file", L"old/file"},
        {L"trailing.", L""},          {L"noext", L""},            {L"x/Model.QVMX", L"qvmx"},
        {L"", L""},                   {L".hidden", L"hidden"},    {L"a.\u00C9XT", L"\u00C9xt"},
    };
    // The wide path is streamed through std::filesystem::path so that a failure names the case in
    // narrow text.
    for (const auto& c : cases)
        EXPECT_EQ(getFileExt(c.path), c.ext) << std::filesystem::path(c.path).string();
}

// replace reports whether it found the text. An empty search text matches at position 0, so ">" is
// put in front of the text.
TEST(StringHelpers, ReplaceChangesOnlyTheFirstOccurrence)
{
    std::wstring text = L"one two one";
    EXPECT_TRUE(replace(text, L"one", L"1"));
    EXPECT_EQ(text, L"1 two one");
    EXPECT_FALSE(replace(text, L"three", L"3"));
    EXPECT_EQ(text, L"1 two one");
    EXPECT_TRUE(replace(text, L"", L">"));
    EXPECT_EQ(text, L">1 two one");
}

// Searching resumes after the inserted text, so "a" to "aa" doubles "aaa" to six letters instead
// of looping. Matches never overlap: "aaa" with "aa" to "b" gives "ba". An empty search text
// leaves the text unchanged.
TEST(StringHelpers, ReplaceAllNeverSearchesInsertedText)
{
    const struct { const wchar_t *text, *from, *to, *result; } cases[] = {
        {L"aaa", L"a", L"aa", L"aaaaaa"},
        {L"aaaa", L"aa", L"b", L"bb"},
        {L"aaa", L"aa", L"b", L"ba"},
        {L"abc", L"", L"x", L"abc"},
        {L"abcabc", L"bc", L"", L"aa"},
        {L"xyz", L"q", L"r", L"xyz"},
    };
    for (const auto& c : cases) {
        std::wstring text = c.text;
        replaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.result);
    }
}

// Only A to Z are lowered; the two bytes above 0x7F at the end pass through unchanged.
TEST(StringHelpers, AsciiLowerLeavesOtherBytes)
{
    EXPECT_EQ(asciiLower("-NoFeatureEdge \xC3\x89"), "-nofeatureedge \xC3\x89");
}

using qv_testing::ScopedEnv;

// The variable's value is returned as it stands: a folder that does not exist is not checked, and
// an empty value stays empty instead of falling back. Only when the variable is unset is
// /tmp/Quorvix used, and that folder exists after the call.
TEST(RunLog, DirectoryComesFromTheEnvironmentUnchecked)
{
    {
        ScopedEnv env("QUORVIX_TEMP_PATH", "/no/such/dir");
        EXPECT_EQ(GetLogFilePath(), "/no/such/dir");
    }
    {
        ScopedEnv env("QUORVIX_TEMP_PATH", "");
        EXPECT_EQ(GetLogFilePath(), "");
    }
    {
        ScopedEnv env("QUORVIX_TEMP_PATH", std::nullopt);
        EXPECT_EQ(GetLogFilePath(), "/tmp/Quorvix");
        EXPECT_TRUE(std::filesystem::exists("/tmp/Quorvix"));
    }
}

// A four-digit year followed by five two-digit fields, all joined by underscores: 4 + 5×2 + 5
// separators = 19 characters.
TEST(RunLog, TimeStampHasNineteenCharacters)
{
    EXPECT_TRUE(std::regex_match(currentDateTime(), std::regex(R"(\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d)")));
}

// Replaces each time stamp with "TS", so the expected text does not depend on when the test runs.
std::string maskStamps(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"(\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d)"), "TS");
}

// Each entry starts with a line feed, the stamp, a colon and two spaces. Standard output shows the
// line number bare, while the log shows it in brackets. Bytes above 0x7F are kept, a NUL inside
// the message ends it ("cut\0here" logs "cut"), and the largest 64-bit line number prints in full.
TEST(RunLog, EntriesGoToStandardOutputAndTheLogByteForByte)
{
    // A fresh scratch folder, so the only log in it is this run's.
    const qv_testing::ScratchDir scratch;
    const std::filesystem::path& dir = scratch.path();
    ScopedEnv env("QUORVIX_TEMP_PATH", dir.string());

    // openRunLog opens LogFile in the folder named by QUORVIX_TEMP_PATH and returns the file's
    // path: QuorvixWEB_, a time stamp, then .log.
    const std::string logPath = openRunLog();
    ASSERT_TRUE(LogFile.is_open());
    EXPECT_TRUE(std::regex_match(logPath, std::regex(dir.string() + R"(/QuorvixWEB_\d{4}(_\d\d){5}\.log)")));

    ::testing::internal::CaptureStdout();
    // The last two arguments appear in neither output, as the expected texts below show.
    LogData("Template file is missing\n", "src/cpp/QVMX2HTML", 101, __DATE__, __TIME__);
    LogData("/m\xC3\xA9/d\xFF\x80.qvmx", "src/cpp/QVMX2HTML", 7, "", "");
    LogData(std::string("cut\0here", 8), "src/cpp/QVMX2HTML", 8, "", "");
    LogData("still logged", "src/cpp/QVMX2HTML", 18446744073709551615u, "", "");
    const std::string out = ::testing::internal::GetCapturedStdout();
    LogFile.close();

    EXPECT_EQ(maskStamps(out), "\nTS:  101 : Template file is missing\n"
                               "\nTS:  7 : /m\xC3\xA9/d\xFF\x80.qvmx"
                               "\nTS:  8 : cut"
                               "\nTS:  18446744073709551615 : still logged");
    EXPECT_EQ(maskStamps(qv_testing::readFile(logPath)), "\nTS:  [101] : Template file is missing\n"
                                             "\nTS:  [7] : /m\xC3\xA9/d\xFF\x80.qvmx"
                                             "\nTS:  [8] : cut"
                                             "\nTS:  [18446744073709551615] : still logged");
}

} // namespace
