/*
 * ReadReportParams is run on parameter text: a model name line, eight numbers, a font name, a font
 * size and a block count, then for each block colour triples, single-token labels, result lines
 * and frame lines, each after its own count. Parse writes the text to a scratch file and reads it
 * back through a C stream. The frame rows combine results and frames four to a row with the last
 * alone. The cases pin down counts that fail to parse, blank and over-long lines, carriage
 * returns, NUL bytes and files that end early.
 */
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReportParams.h"
#include "RowName.h"
#include "ScratchFiles.h"

namespace {

using Lines = std::vector<std::string>;

// Ends with font size 10; tests append the block count and the blocks.
const std::string kHead = "Bracket assembly\n0 0 0 0 0 0 0 0\nHelvetica\n10\n";

ReportParams Parse(const std::string& content)
{
    qv_testing::ScratchDir dir;
    qv_testing::writeFile(dir / "params.txt", content);
    // The stream is declared after the folder, so it is closed before the folder and its file are
    // removed.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen((dir / "params.txt").c_str(), "r"), std::fclose);
    return ReadReportParams(file.get());
}

// One block with no legend, the given result and frame lines.
std::string TextBlock(const std::string& resultPart, const std::string& framePart)
{
    // One block with zero colours and zero labels, then the given result and frame parts.
    return kHead + "1\n0\n0\n" + resultPart + framePart;
}

TEST(ParameterFile, ReadsTheOneBlockExample)
{
    const ReportParams p = Parse(kHead + "1\n2\n0 0 1 1 0 0\n3\n0.0 0.5 1.0\n2\nDisplacement\nTime 1.0\n1\nFrame 5\n");
    EXPECT_EQ(p.modelName, "Bracket assembly");
    EXPECT_EQ(p.fontName, "Helvetica");
    EXPECT_FLOAT_EQ(p.fontSize, 10.0f);
    ASSERT_EQ(p.legendColors.size(), 1u);
    EXPECT_EQ(p.legendColors[0], (std::vector<float>{0, 0, 1, 1, 0, 0}));
    EXPECT_EQ(p.legendLabels[0], (Lines{"0.0", "0.5", "1.0"}));
    EXPECT_EQ(p.resultLines[0], (Lines{"Displacement", "Time 1.0"}));
    EXPECT_EQ(p.frameRows[0], (Lines{"Displacement    Time 1.0", "Frame 5"}));
}

TEST(ParameterFile, ZeroBlocksGiveEmptyLists)
{
    const ReportParams p = Parse(kHead + "0\n");
    EXPECT_TRUE(p.legendColors.empty());
    EXPECT_TRUE(p.legendLabels.empty());
    EXPECT_TRUE(p.resultLines.empty());
    EXPECT_TRUE(p.frameRows.empty());
}

struct TextCase
{
    const char* what;
    std::string results; // from the result line count on
    std::string frames;  // from the frame line count on
    Lines expectedResults;
    Lines expectedRows;
};

class FrameRows : public testing::TestWithParam<TextCase>
{
};

TEST_P(FrameRows, FollowTheFrameLineCount)
{
    const TextCase& c = GetParam();
    const ReportParams p = Parse(TextBlock(c.results, c.frames));
    ASSERT_EQ(p.resultLines.size(), 1u);
    EXPECT_EQ(p.resultLines[0], c.expectedResults);
    EXPECT_EQ(p.frameRows[0], c.expectedRows);
}

// With no frame lines, each result is followed by two blanks in one row. A negative frame count
// combines the results alone and gives no row when there are no results. In the blank-line case
// the empty middle line still adds its two blanks, giving "first    third  ". Leading blanks are
// dropped only from the first line of each run, so "   first" loses them, "   second" keeps them,
// and "  f1" loses them while "  f2" keeps them.
INSTANTIATE_TEST_SUITE_P(
    ParameterFile, FrameRows,
    testing::Values(
        TextCase{"NoFrameLinesJoinResultsWithTwoBlanks", "2\nTime 0.5\nStep 3\n", "0\n", {"Time 0.5", "Step 3"},
                 {"Time 0.5  Step 3  "}},
        TextCase{"NoResultsNoFramesGiveOneEmptyRow", "0\n", "0\n", {}, {""}},
        TextCase{"FiveEntriesMakeTwoRows", "2\ne1\ne2\n", "3\ne3\ne4\ne5\n", {"e1", "e2"},
                 {"e1    e2    e3    e4", "e5"}},
        TextCase{"OneResultOneFrame", "1\nresult\n", "1\nframe\n", {"result"}, {"result", "frame"}},
        TextCase{"NegativeFrameCountCombinesResultsAlone", "2\na\nb\n", "-1\n", {"a", "b"}, {"a", "b"}},
        TextCase{"NegativeFrameCountWithoutResultsGivesNoRow", "0\n", "-3\n", {}, {}},
        TextCase{"BlankLinesAfterCountSkippedBetweenLinesKept", "3\n\n\nfirst\n\nthird\n", "0\n",
                 {"first", "", "third"}, {"first    third  "}},
        TextCase{"LeadingBlanksDropOnlyOnFirstLineOfARun", "2\n   first\n   second\n", "2\n  f1\n  f2\n",
                 {"first", "   second"}, {"first       second    f1", "  f2"}}),
    qv_testing::RowName{});

TEST(ParameterFile, CarriageReturnsStayAtLineEnds)
{
    const ReportParams p =
        Parse("Model\r\n0 0 0 0 0 0 0 0\r\nCourier\r\n12\r\n1\r\n0\r\n0\r\n1\r\nTime 1\r\n1\r\nFrame 2\r\n");
    // Carriage returns stay in text lines, while the font size still reads as 12.
    EXPECT_EQ(p.modelName, "Model\r");
    EXPECT_EQ(p.fontName, "Courier\r");
    EXPECT_FLOAT_EQ(p.fontSize, 12.0f);
    EXPECT_EQ(p.resultLines[0], (Lines{"Time 1\r"}));
    EXPECT_EQ(p.frameRows[0], (Lines{"Time 1\r", "Frame 2\r"}));
}

TEST(ParameterFile, NulEndsTheTextButTheLineIsConsumed)
{
    std::string content = kHead + "1\n0\n2\nab" + std::string(1, '\0') + "cd ef\n1\nre" +
                          std::string(1, '\0') + "sult\n1\nnext\n";
    // The length argument keeps the embedded NUL, at which a plain literal would end.
    content.replace(0, 7, std::string("Bra\0ket", 7));
    const ReportParams p = Parse(content);
    EXPECT_EQ(p.modelName, "Bra");
    EXPECT_EQ(p.fontName, "Helvetica");
    // The token "ab\0cd" ends at the NUL as "ab", and reading resumes at "ef" on the same line.
    EXPECT_EQ(p.legendLabels[0], (Lines{"ab", "ef"}));
    EXPECT_EQ(p.resultLines[0], (Lines{"re"}));
    EXPECT_EQ(p.frameRows[0], (Lines{"re", "next"}));
}

TEST(ParameterFile, FontSizeIsReadAsAFloatAndKeptAtTenWhenItDoesNotParse)
{
    // The size is kept as a float; the int cast here truncates 12.9 to 12.
    EXPECT_EQ(static_cast<int>(Parse("M\n0 0 0 0 0 0 0 0\nTimes-Roman\n12.9\n0\n").fontSize), 12);
    EXPECT_EQ(static_cast<int>(Parse("M\n0 0 0 0 0 0 0 0\nTimes-Roman\n9.99\n0\n").fontSize), 9);
    const ReportParams bad = Parse("M\n0 0 0 0 0 0 0 0\nTimes-Roman\nbig\n1\n0\n0\n0\n0\n");
    EXPECT_FLOAT_EQ(bad.fontSize, 10.0f);
    EXPECT_TRUE(bad.frameRows.empty()) << "the block count does not parse either and stays 0";
}

// The run truncates the size to an int; a size no int holds would make that undefined.
TEST(ParameterFile, FontSizesNoIntHoldsCountAsUnreadable)
{
    // 2147483648 is 2^31 and -2147483904 is the nearest float below -2^31, both just outside the
    // int range; 2147483520 and -2147483648 below are the floats nearest inside it, and they are
    // kept.
    for (const char* size : {"nan", "-nan", "inf", "-inf", "1e30", "2147483648", "-2147483904"}) {
        const ReportParams p = Parse(std::string("M\n0 0 0 0 0 0 0 0\nTimes-Roman\n") + size + "\n0\n");
        EXPECT_FLOAT_EQ(p.fontSize, 10.0f) << size;
    }
    for (const char* size : {"2147483520", "-2147483648"}) {
        const ReportParams p = Parse(std::string("M\n0 0 0 0 0 0 0 0\nTimes-Roman\n") + size + "\n0\n");
        EXPECT_FLOAT_EQ(p.fontSize, std::strtof(size, nullptr)) << size;
    }
}

TEST(ParameterFile, FontNameMayShareTheLineOfTheEighthNumber)
{
    // The font name is the next token after the eighth number, even on that same line.
    const ReportParams p = Parse("M\n0 0 0 0 0 0 0 0 Helvetica-Bold\n8\n0\n");
    EXPECT_EQ(p.fontName, "Helvetica-Bold");
    EXPECT_FLOAT_EQ(p.fontSize, 8.0f);
}

TEST(ParameterFile, LabelsAreSingleTokens)
{
    // The label line "1.5 2.5" gives two labels, one per token.
    const ReportParams p = Parse(kHead + "1\n1\n1 0 0\n2\n1.5 2.5\n0\n0\n");
    EXPECT_EQ(p.legendLabels[0], (Lines{"1.5", "2.5"}));
}

TEST(ParameterFile, CountsThatDoNotParseKeepThePreviousBlocksValue)
{
    // The second block's colour count is missing: it keeps K = 1 from the first.
    const ReportParams p = Parse(kHead + "2\n1\n1 0 0\n0\n0\n0\n" + "x\n");
    ASSERT_GE(p.legendColors.size(), 1u);
    EXPECT_EQ(p.legendColors[0], (std::vector<float>{1, 0, 0}));
}

TEST(ParameterFile, OverLongTokensAndLinesAreCutAndTheRestConsumed)
{
    const std::string longLabel(3000, 'L');
    const std::string longLine(2000, 'R');
    const ReportParams p = Parse(kHead + "1\n0\n2\n" + longLabel + " next\n2\n" + longLine + "\nsecond\n0\n");
    // The 3000-character token is cut to 1023 characters and its remainder skipped, so the next
    // label is "next"; result lines are cut alike.
    EXPECT_EQ(p.legendLabels[0], (Lines{std::string(1023, 'L'), "next"}));
    EXPECT_EQ(p.resultLines[0], (Lines{std::string(1023, 'R'), "second"}));

    const ReportParams name = Parse(std::string(5000, 'N') + "\n0 0 0 0 0 0 0 0\nHelvetica\n10\n0\n");
    EXPECT_EQ(name.modelName, std::string(1023, 'N'));
    EXPECT_EQ(name.fontName, "Helvetica");
}

// Files that end early or announce far more than they hold must be read in
// time and memory proportional to their size.
TEST(ParameterFile, TruncatedAndOverAnnouncedFilesStopAtTheirEnd)
{
    const std::vector<std::string> files = {
        "",
        "Model only",
        kHead,
        kHead + "2000000000\n",
        kHead + "2000000000\n0\n0\n0\n0\n",
        kHead + "1\n2000000000\n1 0 0\n",
        kHead + "1\n0\n2000000000\nlabel\n",
        kHead + "1\n0\n0\n2000000000\nline\n",
        kHead + "1\n0\n0\n0\n2000000000\nframe\n",
        kHead + "1\n3\n0 0 1 1 0",
        kHead + "1\n0\n0\n2\nline without end",
        kHead + "2000000000\n1\nnot-a-number\n",
    };
    for (const auto& content : files) {
        const ReportParams p = Parse(content);
        // For every file, colours come in whole triples, rows never outnumber the file's bytes,
        // and the colour lists and frame row lists have one entry per block.
        for (const auto& colors : p.legendColors)
            EXPECT_EQ(colors.size() % 3, 0u);
        EXPECT_LE(p.frameRows.size(), content.size());
        EXPECT_EQ(p.legendColors.size(), p.frameRows.size());
    }
    const ReportParams announced = Parse(kHead + "1\n0\n0\n0\n2000000000\nframe\n");
    // Two billion announced frame lines yield only the one that is present.
    EXPECT_EQ(announced.frameRows[0], (Lines{"frame"}));
    const ReportParams unfinished = Parse(kHead + "1\n0\n0\n2\nline without end");
    // A last line with no newline is still read.
    EXPECT_EQ(unfinished.resultLines[0], (Lines{"line without end"}));
}

} // namespace
