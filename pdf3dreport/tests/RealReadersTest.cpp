// The written report as readers that nobody here wrote see it: poppler's pdftotext and
// pdftoppm, mupdf's mutool and qpdf, each run on the PDF the built program wrote.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProgramRunner.h"
#include "ReportInputs.h"
#include "ScratchFiles.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReportInputs;

// A reader missing from the machine skips its test; `make deps` installs them all.
#define REQUIRE_TOOL(path)                                                                                   \
    if (!fs::exists(path))                                                                                   \
    GTEST_SKIP() << (path) << " is not installed (make deps installs it)"

std::string Example(const char* name)
{
    return qv_testing::readFile(fs::path(PDF3DREPORT_EXAMPLES) / name);
}

// A parameter file in code page 1252, the host's: the model name, legend labels, result and
// frame lines carry the symbols of engineering units and of European names.
const std::string kSymbolParams = "Mod\xE8le Gr\xF6\xDF" "e \xD8" "12\n"
                                  "0 0 0 0 0 0 0 0\nHelvetica\n10\n1\n"
                                  "2\n0 0 1 1 0 0\n"
                                  "3\n20\xB0" "C 5\xB5m 10\xB3\n"
                                  "2\nArea mm\xB2 \xB1" "5%\nPrice 3\x80 caf\xE9 \xFC" "ber 2\xD7" "3\n"
                                  "1\nFrame \xE9t\xE9\n";
// Two views, each with labels.
const std::string kTwoViews = "2\nTop 0 0 0 0 0 1 100 0\n2\n7 1 2 3 4 5 6 Max\n8 0 0 0 9 9 9 Min 0.0\n"
                              "Side 1 2 3 -1 0 0 50.5 30\n1\n7 0 0 0 30 30 30 Corner\n";

// Runs the program on the inputs; the report must have been written without a message.
void WriteReport(const ReportInputs& in)
{
    const auto result = in.Run();
    ASSERT_EQ(result.status, 1);
    ASSERT_EQ(result.out, "");
    ASSERT_TRUE(fs::exists(in.pdf));
}

qv_testing::RunResult Tool(const std::string& tool, std::vector<std::string> args)
{
    args.insert(args.begin(), tool);
    return qv_testing::run(tool, args);
}

TEST(RealReaders, PdftotextShowsEveryCodePage1252SymbolAsWritten)
{
    REQUIRE_TOOL("/usr/bin/pdftotext");
    ReportInputs in(kSymbolParams);
    WriteReport(in);
    const auto text = Tool("/usr/bin/pdftotext", {"-enc", "UTF-8", in.pdf, "-"});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* expected : {"Created from Quorvix model Mod\u00E8le Gr\u00F6\u00DFe \u00D812", "20\u00B0C",
                                 "5\u00B5m", "10\u00B3", "Area mm\u00B2 \u00B15%",
                                 "Price 3\u20AC caf\u00E9 \u00FCber 2\u00D73", "Frame \u00E9t\u00E9"})
        EXPECT_NE(text.out.find(expected), std::string::npos) << expected << " missing from:\n" << text.out;
}

// mupdf prints this line for every file on Debian 12; nothing else may appear.
std::string WithoutIccNotice(const std::string& messages)
{
    std::istringstream lines(messages);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line != "warning: ICC support is not available")
            kept += line + "\n";
    return kept;
}

TEST(RealReaders, MutoolDrawsTheReportWithoutErrorsOrWarnings)
{
    REQUIRE_TOOL("/usr/bin/mutool");
    struct Case
    {
        const char* what;
        std::string params;
        std::string views;
    };
    for (const Case& c : {Case{"example report", Example("report_params.txt"), Example("views.txt")},
                          Case{"two views with labels, code page 1252", kSymbolParams, kTwoViews}}) {
        ReportInputs in(c.params, c.views);
        WriteReport(in);
        const auto draw = Tool("/usr/bin/mutool", {"draw", "-q", "-r", "20", "-o", in.dir / "page.png", in.pdf});
        EXPECT_EQ(draw.status, 0) << c.what;
        EXPECT_EQ(WithoutIccNotice(draw.err + draw.out), "") << c.what;
    }
}

// A grey-scale picture of pdftoppm's PGM output.
struct GreyImage
{
    explicit GreyImage(const std::string& pgm)
    {
        std::istringstream in(pgm);
        std::string magic;
        int depth = 0;
        in >> magic >> width >> height >> depth;
        in.get(); // the one whitespace byte before the pixels
        if (magic != "P5" || depth != 255 || width <= 0 || height <= 0)
            return;
        pixels = pgm.substr(static_cast<std::size_t>(in.tellg()));
    }
    unsigned char at(int x, int y) const
    {
        return static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                 static_cast<std::size_t>(x)]);
    }
    int width = 0;
    int height = 0;
    std::string pixels;
};

TEST(RealReaders, PdftoppmShowsAPanelWhereTheModelStands)
{
    REQUIRE_TOOL("/usr/bin/pdftoppm");
    ReportInputs in(Example("report_params.txt"), Example("views.txt"));
    WriteReport(in);
    const auto rect = testsupport::Report(in.pdf).rect();
    ASSERT_EQ(rect.size(), 4u);
    constexpr int kDpi = 36;
    const auto render = Tool("/usr/bin/pdftoppm", {"-r", std::to_string(kDpi), "-gray", "-singlefile", in.pdf,
                                                   in.dir / "page"});
    ASSERT_EQ(render.status, 0) << render.err;
    const GreyImage image(qv_testing::readFile(in.dir / "page.pgm"));
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));

    // The annotation's area, a few pixels inside its edges, in image rows from the top.
    const double scale = kDpi / 72.0;
    const int left = static_cast<int>(rect[0] * scale) + 3;
    const int right = static_cast<int>(rect[2] * scale) - 3;
    const int top = static_cast<int>((700 - rect[3]) * scale) + 3;
    const int bottom = static_cast<int>((700 - rect[1]) * scale) - 3;
    ASSERT_TRUE(left < right && top < bottom && right <= image.width && bottom <= image.height);
    long painted = 0;
    long area = 0;
    unsigned char darkest = 255;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            ++area;
            painted += image.at(x, y) < 255;
            darkest = std::min(darkest, image.at(x, y));
        }
    EXPECT_GT(painted, area * 9 / 10) << "the panel fills the annotation's area";
    EXPECT_LT(darkest, 160) << "the panel carries its message";
}

TEST(RealReaders, QpdfFindsAPdf17WithTyped3DViewsAndAPrintableAppearance)
{
    REQUIRE_TOOL("/usr/bin/qpdf");
    ReportInputs in(Example("report_params.txt"), Example("views.txt"));
    WriteReport(in);
    const auto check = Tool("/usr/bin/qpdf", {"--check", in.pdf});
    EXPECT_EQ(check.status, 0) << check.out << check.err;

    testsupport::Report report(in.pdf);
    EXPECT_EQ(report.pdf.getPDFVersion(), "1.7");
    ASSERT_TRUE(report.annotation.isDictionary());
    EXPECT_EQ(report.annotation.getKey("/F").getIntValue(), 4);

    auto views = report.annotation.getKey("/3DD").getDict().getKey("/VA");
    ASSERT_TRUE(views.isArray());
    ASSERT_EQ(views.getArrayNItems(), 2);
    for (auto& view : views.getArrayAsVector()) {
        EXPECT_EQ(view.getKey("/Type").getName(), "/3DView");
        EXPECT_FALSE(view.hasKey("/TYPE"));
    }

    auto appearance = report.annotation.getKey("/AP").getKey("/N");
    ASSERT_TRUE(appearance.isStream());
    auto form = appearance.getDict();
    EXPECT_EQ(form.getKey("/Subtype").getName(), "/Form");
    const auto rect = report.rect();
    const auto box = testsupport::Numbers(form.getKey("/BBox"));
    ASSERT_EQ(box.size(), 4u);
    const double size[4] = {0, 0, rect[2] - rect[0], rect[3] - rect[1]};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(box[i], size[i], 0.01) << "the form is the annotation's size";
    EXPECT_EQ(form.getKey("/Resources").getKey("/Font").getKey("/F1").getKey("/BaseFont").getName(), "/Helvetica");
    auto data = appearance.getStreamData(qpdf_dl_all);
    const std::string content(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    EXPECT_NE(content.find("(Bracket assembly) Tj"), std::string::npos) << content;
    EXPECT_NE(content.find("(3D model: open this file in a PDF reader with 3D support and click here to activate "
                           "it) Tj"),
              std::string::npos)
        << content;
}

} // namespace
