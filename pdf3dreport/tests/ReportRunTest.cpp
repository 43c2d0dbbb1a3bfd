// The built program on good inputs, run as the host runs it. Bad inputs: BadInputsTest.cpp.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReportInputs.h"
#include "ReportParams.h"
#include "RowName.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using qv_testing::readFile;
using qv_testing::writeFile;
using testsupport::kNoBlocks;
using testsupport::kParams;
using testsupport::ReportInputs;

TEST(ReportRun, WritesTheReportAndDeletesItsInputs)
{
    ReportInputs in(kNoBlocks);
    const std::string u3d = readFile(in.model);
    const auto result = in.Run();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(in.model));
    EXPECT_FALSE(fs::exists(in.params));
    EXPECT_FALSE(fs::exists(in.views));

    testsupport::Report report(in.pdf);
    EXPECT_EQ(testsupport::Numbers(report.page.getKey("/MediaBox")), (std::vector<double>{0, 0, 1100, 700}));
    ASSERT_TRUE(report.annotation.isDictionary());
    EXPECT_EQ(report.rect(), (std::vector<double>{10, 30, 1090, 660}));
    auto stream = report.annotation.getKey("/3DD");
    auto data = stream.getStreamData(qpdf_dl_all);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), u3d);
    EXPECT_EQ(stream.getDict().getKey("/Subtype").getName(), "/U3D");
    auto activation = report.annotation.getKey("/3DA");
    EXPECT_EQ(activation.getKey("/A").getName(), "/PV");
    EXPECT_TRUE(activation.getKey("/TB").getBoolValue());
}

TEST(ReportRun, ComposesLegendAndFrameInformationFromTheParameterFile)
{
    ReportInputs in(kParams);
    EXPECT_EQ(in.Run().status, 1);
    testsupport::Report report(in.pdf);
    const auto rect = report.rect();
    EXPECT_GT(rect[0], 10.0) << "the legend takes room on the left";
    EXPECT_GT(rect[1], 30.0) << "the frame information takes room below";
}

// The toolkit adopts the user's locale; the host writes decimal points whatever
// the user's language.
TEST(ReportRun, ReadsDecimalPointsUnderACommaLocale)
{
    std::vector<double> expected;
    {
        ReportInputs in(kParams);
        in.Run();
        expected = testsupport::Report(in.pdf).rect();
    }
    testsupport::GermanLocale german;
    if (!german.available())
        GTEST_SKIP() << "cannot build a German locale (localedef and the locales package are needed)";
    ReportInputs in(kParams);
    EXPECT_EQ(in.Run().status, 1);
    EXPECT_EQ(testsupport::Report(in.pdf).rect(), expected);
}

// The toolkit is given the program's name only, so arguments after the fourth are ignored
// even when they read as its options: none selects a platform, a style or a display.
TEST(ReportRun, ExtraArgumentsAreIgnoredAlsoWhenTheyLookLikeToolkitOptions)
{
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"extra"}, {"-platform", "no-such-platform"}, {"-platform", "xcb"},
          {"-style", "no-such-style", "-display", ":5"}, {"-reverse"}}) {
        const std::string what = extra.front() + (extra.size() > 1 ? " " + extra[1] : "");
        ReportInputs in(kNoBlocks);
        auto args = in.Args();
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = in.Run(args);
        EXPECT_EQ(result.status, 1) << what;
        EXPECT_EQ(result.out, "") << what;
        EXPECT_EQ(result.err.find("platform"), std::string::npos) << what << ": " << result.err;
        EXPECT_TRUE(fs::exists(in.pdf)) << what;
        EXPECT_FALSE(fs::exists(in.params)) << what;
    }
}

// A parameter file with one result block of two result lines and `lines` frame lines, in
// Helvetica of the given size: the frame rows below the 3D area.
std::string FrameLineParams(int lines, int size)
{
    std::string text = "Bracket\n0 0 0 0 0 0 0 0\nHelvetica\n" + std::to_string(size) +
                       "\n1\n0\n0\n2\nDisplacement\nTime 1.0\n" + std::to_string(lines) + "\n";
    for (int i = 0; i < lines; ++i)
        text.append("Frame ").append(std::to_string(i)).append("\n");
    return text;
}

// The frame rows the parameter file reader makes of `text`: what the page may show.
std::vector<std::string> FrameRowsOf(const std::string& text)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    std::fwrite(text.data(), 1, text.size(), file.get());
    std::rewind(file.get());
    const ReportParams params = ReadReportParams(file.get());
    return params.frameRows.size() == 1 ? params.frameRows[0] : std::vector<std::string>{};
}

struct FrameCase
{
    const char* what;
    int lines;
    int size;
    bool allShown;
};

void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.what;
}

class FrameRows : public testing::TestWithParam<FrameCase>
{};

// Whatever the number of frame lines, the 3D area stays on the page with at least half the
// height between the footer (its top at 21.22) and the top gap (660); the frame rows that
// do not fit below it are left out, the last ones first, and none reaches into it.
TEST_P(FrameRows, LeaveTheAnnotationItsMinimumHeight)
{
    const FrameCase& c = GetParam();
    const std::string text = FrameLineParams(c.lines, c.size);
    const std::vector<std::string> rows = FrameRowsOf(text);
    ASSERT_FALSE(rows.empty());
    ReportInputs in(text);
    const auto result = in.Run();
    ASSERT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    testsupport::Report report(in.pdf);

    const auto rect = report.rect();
    ASSERT_EQ(rect.size(), 4u);
    EXPECT_TRUE(0 <= rect[0] && rect[0] < rect[2] && rect[2] <= 1100) << rect[0] << " " << rect[2];
    EXPECT_TRUE(0 <= rect[1] && rect[1] < rect[3] && rect[3] <= 700) << rect[1] << " " << rect[3];
    EXPECT_GE(rect[3] - rect[1], (660 - 21.22) / 2 - 1e-3);

    // The frame rows drawn, in reading order (they are drawn from the bottom up).
    const std::string content = report.content();
    const double fontHeight = c.size * 931 / 1000.0; // Helvetica's box top
    const std::regex shown(R"(([0-9.]+) ([0-9.]+) Td\n\(([^)]*)\) Tj)");
    std::vector<std::string> drawn;
    for (std::sregex_iterator m(content.begin(), content.end(), shown), end; m != end; ++m) {
        const std::string line = (*m)[3];
        if (line.rfind("Displacement", 0) != 0 && line.rfind("Frame", 0) != 0)
            continue;
        drawn.insert(drawn.begin(), line);
        EXPECT_LE(std::stod((*m)[2]) + fontHeight, rect[1] + 1e-3) << line << " reaches into the 3D area";
    }
    ASSERT_LE(drawn.size(), rows.size());
    EXPECT_EQ(drawn, std::vector<std::string>(rows.begin(), rows.begin() + static_cast<long>(drawn.size())))
        << "the first rows are kept";
    EXPECT_EQ(drawn.size() == rows.size(), c.allShown);
}

INSTANTIATE_TEST_SUITE_P(
    ReportRun, FrameRows,
    testing::Values(FrameCase{"no frame lines", 0, 10, true}, FrameCase{"three frame lines", 3, 10, true},
                    FrameCase{"169 frame lines", 169, 10, false}, FrameCase{"170 frame lines", 170, 10, false},
                    FrameCase{"10000 frame lines", 10000, 10, false},
                    // Rows are drawn 15 apart whatever the size: in size 4 higher than the host's
                    // layout makes room for.
                    FrameCase{"size 4 rows drawn above their room", 40, 4, true},
                    FrameCase{"size 200 leaves no room for a row", 3, 200, false}),
    qv_testing::RowName{});

TEST(ReportRun, PathsWithNonAsciiBytesReachTheFileSystemUnchanged)
{
    ReportInputs in(kNoBlocks);
    const std::string folder = in.dir / "r\xE9sultats \xC3\xA9t\xE9";
    fs::create_directory(folder);
    const std::string model = folder + "/mod\xE8le.u3d";
    const std::string params = folder + "/param\xE8tres.txt";
    const std::string pdf = folder + "/rapport\xE9.pdf";
    fs::rename(in.model, model);
    fs::rename(in.params, params);
    const std::string decoy = folder + "/decoy.txt";
    writeFile(decoy, "keep");
    EXPECT_EQ(in.Run({model, params, pdf, folder}).status, 1);
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_FALSE(fs::exists(model));
    EXPECT_FALSE(fs::exists(params));
    EXPECT_TRUE(fs::exists(decoy));
}

} // namespace
