#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::WriteFile;

const std::string kParams =
    "Bracket assembly\n0 0 0 0 0 0 0 0\nHelvetica\n10.5\n1\n2\n0 0 1 1 0 0\n3\n0.0 0.5 1.0\n2\nDisplacement\n"
    "Time 1.0\n1\nFrame 5\n";
const std::string kNoBlocks = "Bracket assembly\n0 0 0 0 0 0 0 0\nHelvetica\n10\n0\n";

// The three inputs the host leaves for a run, in a scratch folder.
struct RunInputs
{
    explicit RunInputs(const std::string& params = kNoBlocks, const std::string& u3d = "box.u3d")
    {
        fs::copy_file(fs::path(PDF3DREPORT_FIXTURES) / u3d, model);
        WriteFile(paramFile, params);
        WriteFile(viewsFile, "0\n");
    }
    std::vector<std::string> args() const { return {model, paramFile, pdf, dir.path()}; }

    testsupport::ScratchDir dir;
    std::string model = dir / "model.u3d";
    std::string paramFile = dir / "params.txt";
    std::string pdf = dir / "report.pdf";
    std::string viewsFile = dir / "_zqt_pdf_views_temp_.txt";
};

TEST(ReportRun, WritesTheReportAndDeletesItsInputs)
{
    RunInputs in;
    const std::string u3d = ReadFile(in.model);
    const auto result = RunProgram(PDF3DREPORT_EXE, in.args());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_FALSE(fs::exists(in.model));
    EXPECT_FALSE(fs::exists(in.paramFile));
    EXPECT_FALSE(fs::exists(in.viewsFile));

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
    RunInputs in(kParams);
    EXPECT_EQ(RunProgram(PDF3DREPORT_EXE, in.args()).status, 1);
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
        RunInputs in(kParams);
        RunProgram(PDF3DREPORT_EXE, in.args());
        expected = testsupport::Report(in.pdf).rect();
    }
    testsupport::GermanLocale german;
    if (!german.available())
        GTEST_SKIP() << "cannot build a German locale (localedef and the locales package are needed)";
    RunInputs in(kParams);
    EXPECT_EQ(RunProgram(PDF3DREPORT_EXE, in.args()).status, 1);
    EXPECT_EQ(testsupport::Report(in.pdf).rect(), expected);
}

TEST(ReportRun, ExtraArgumentsAreIgnored)
{
    RunInputs in;
    auto args = in.args();
    args.push_back("extra");
    EXPECT_EQ(RunProgram(PDF3DREPORT_EXE, args).status, 1);
    EXPECT_TRUE(fs::exists(in.pdf));
}

TEST(ReportRun, TooFewArgumentsTouchNothing)
{
    RunInputs in;
    auto args = in.args();
    args.pop_back();
    const auto result = RunProgram(PDF3DREPORT_EXE, args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(fs::exists(in.model));
    EXPECT_TRUE(fs::exists(in.paramFile));
    EXPECT_TRUE(fs::exists(in.viewsFile));
    EXPECT_FALSE(fs::exists(in.pdf));
}

TEST(ReportRun, MissingParameterFileEndsTheRunWithoutTouchingTheOtherInputs)
{
    RunInputs in;
    fs::remove(in.paramFile);
    const auto result = RunProgram(PDF3DREPORT_EXE, in.args());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(fs::exists(in.model));
    EXPECT_TRUE(fs::exists(in.viewsFile));
    EXPECT_FALSE(fs::exists(in.pdf));
}

TEST(ReportRun, UnwritableOutputIsReportedAndTheInputsAreStillDeleted)
{
    RunInputs in;
    auto args = in.args();
    args[2] = in.dir / "no-such-folder" / "report.pdf";
    const auto result = RunProgram(PDF3DREPORT_EXE, args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output.rfind("ERROR: error_no=", 0), 0u) << result.output;
    EXPECT_NE(result.output.find("detail_no="), std::string::npos);
    EXPECT_FALSE(fs::exists(in.model));
    EXPECT_FALSE(fs::exists(in.paramFile));
}

TEST(ReportRun, BadModelOrFontIsReportedWithoutACrash)
{
    struct Case
    {
        const char* what;
        std::string params;
        std::string u3d;
    };
    const std::vector<Case> table = {
        {"invalid U3D", kParams, "LICENSE-u3d.txt"},
        {"empty U3D", kParams, ""},
        {"unknown font", "M\n0 0 0 0 0 0 0 0\nNo-Such-Font\n10\n0\n", "box.u3d"},
    };
    for (const auto& c : table) {
        RunInputs in(c.params);
        if (c.u3d.empty())
            WriteFile(in.model, "");
        else
            fs::copy_file(fs::path(PDF3DREPORT_FIXTURES) / c.u3d, in.model, fs::copy_options::overwrite_existing);
        const auto result = RunProgram(PDF3DREPORT_EXE, in.args());
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.output.rfind("ERROR: error_no=", 0), 0u) << c.what << ": " << result.output;
        EXPECT_FALSE(fs::exists(in.model)) << c.what;
        EXPECT_FALSE(fs::exists(in.paramFile)) << c.what;
        EXPECT_FALSE(fs::exists(in.viewsFile)) << c.what;
    }
}

TEST(ReportRun, PathsWithNonAsciiBytesReachTheFileSystemUnchanged)
{
    RunInputs in;
    const std::string folder = in.dir / "r\xE9sultats \xC3\xA9t\xE9";
    fs::create_directory(folder);
    const std::string model = folder + "/mod\xE8le.u3d";
    const std::string params = folder + "/param\xE8tres.txt";
    const std::string pdf = folder + "/rapport\xE9.pdf";
    fs::rename(in.model, model);
    fs::rename(in.paramFile, params);
    const std::string decoy = folder + "/decoy.txt";
    WriteFile(decoy, "keep");
    EXPECT_EQ(RunProgram(PDF3DREPORT_EXE, {model, params, pdf, folder}).status, 1);
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_FALSE(fs::exists(model));
    EXPECT_FALSE(fs::exists(params));
    EXPECT_TRUE(fs::exists(decoy));
}

} // namespace
