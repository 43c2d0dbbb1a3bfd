// The built program on good inputs, run as the host runs it. Bad inputs: BadInputsTest.cpp.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReportInputs.h"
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

TEST(ReportRun, ExtraArgumentsAreIgnored)
{
    ReportInputs in(kNoBlocks);
    auto args = in.Args();
    args.push_back("extra");
    EXPECT_EQ(in.Run(args).status, 1);
    EXPECT_TRUE(fs::exists(in.pdf));
}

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
