/*
 * Runs the whole report program with a views file among its inputs, then reads the PDF back
 * through libqpdf to check what reaches the 3D annotation. Checked are the view list /VA, the
 * default view /DV, each view's camera matrix, orbit distance, projection, background and
 * lighting, and its 3DMeasure labels. Further cases cover malformed views files, an invalid model,
 * code-page-1252 label text, array limits, a comma-decimal locale and checks by the qpdf and
 * pdftoppm tools. ViewsRun bundles one run: ReportInputs prepares the folder, Run executes the
 * program, and the constructor opens the report if one was written.
 */
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReportInputs.h"
#include "RowName.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Numbers;

// The same one-view example ViewsFileTest parses, so reader and report are checked on the same
// text.
const std::string kOneView = "1\nFront\n0 0 0  0 0 -1  250  0\n1\n8 12.5 3 0 20 40 3 Max Stress\n";

// One run of the program with a views file (none when `viewsText` is nullopt) in
// the profile folder, and the report it wrote.
struct ViewsRun : testsupport::ReportInputs
{
    explicit ViewsRun(const std::optional<std::string>& viewsText, const std::string& model = "box.u3d")
        : ReportInputs(testsupport::kNoBlocks, viewsText, model), result(Run())
    {
        // Without a PDF, report stays null and views3D stays empty, which the failure cases
        // compare against.
        if (fs::exists(pdf)) {
            report = std::make_unique<testsupport::Report>(pdf);
            auto va = report->annotation.getKey("/3DD").getDict().getKey("/VA");
            // A report without /VA, for example one written without any views, leaves views3D
            // empty.
            if (va.isArray())
                views3D = va.getArrayAsVector();
        }
    }
    // Only valid when report is set; /3DD is a stream, and its dictionary holds /VA and /DV.
    QPDFObjectHandle stream() const { return report->annotation.getKey("/3DD").getDict(); }

    qv_testing::RunResult result;
    std::unique_ptr<testsupport::Report> report;
    std::vector<QPDFObjectHandle> views3D;
};

std::string Text(QPDFObjectHandle dict, const char* key)
{
    // getStringValue yields the raw bytes, so non-ASCII text still carries its FE FF mark here.
    return dict.getKey(key).getStringValue();
}

std::vector<QPDFObjectHandle> Labels(QPDFObjectHandle view)
{
    auto ma = view.getKey("/MA");
    // A view without labels has no /MA array, which is returned as an empty list.
    return ma.isArray() ? ma.getArrayAsVector() : std::vector<QPDFObjectHandle>{};
}

TEST(ViewsReport, WritesTheHostsOneViewExample)
{
    ViewsRun run(kOneView);
    // Status 1 goes with a written report and 0 without, as ViewsReportFailure checks.
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.out, "");
    // After a successful report the views file has been consumed.
    EXPECT_FALSE(fs::exists(run.views));
    ASSERT_TRUE(run.report);
    ASSERT_EQ(run.views3D.size(), 1u);
    auto view = run.views3D[0];
    EXPECT_EQ(Text(view, "/XN"), "Front");
    EXPECT_EQ(Text(run.stream(), "/DV"), "Front");
    // libharu's matrix for this camera: it looks along +z from 250 below the
    // centre (its third axis is the negated camera-to-centre vector).
    EXPECT_EQ(Numbers(view.getKey("/C2W")), (std::vector<double>{-1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 0, -250}));
    EXPECT_EQ(view.getKey("/CO").getNumericValue(), 250);
    EXPECT_EQ(view.getKey("/P").getKey("/Subtype").getName(), "/P");
    EXPECT_EQ(view.getKey("/P").getKey("/FOV").getNumericValue(), 45);
    EXPECT_EQ(Numbers(view.getKey("/BG").getKey("/C")), (std::vector<double>{0.4, 0.4, 0.5}));
    EXPECT_EQ(view.getKey("/LS").getKey("/Subtype").getName(), "/CAD");

    auto labels = Labels(view);
    ASSERT_EQ(labels.size(), 1u);
    auto label = labels[0];
    EXPECT_EQ(label.getKey("/Type").getName(), "/3DMeasure");
    EXPECT_EQ(label.getKey("/Subtype").getName(), "/3DC");
    // Label names come from the row's index in the file, here 0 for the only row.
    EXPECT_EQ(Text(label, "/TRL"), "0") << "the row's index names the label";
    EXPECT_EQ(Numbers(label.getKey("/A1")), (std::vector<double>{12.5, 3, 0}));
    EXPECT_EQ(Numbers(label.getKey("/TP")), (std::vector<double>{20, 40, 3}));
    // The seventh and eighth fields, Max and Stress, are joined with " : ".
    EXPECT_EQ(Text(label, "/UT"), "Max : Stress");
    EXPECT_EQ(Numbers(label.getKey("/TB")), (std::vector<double>{150, 100}));
    EXPECT_EQ(label.getKey("/TS").getNumericValue(), 10);
    auto colour = label.getKey("/C");
    EXPECT_EQ(colour.getArrayItem(0).getName(), "/DeviceRGB");
    EXPECT_EQ(colour.getArrayItem(1).getNumericValue(), 1);
    EXPECT_EQ(colour.getArrayItem(2).getNumericValue(), 1);
    EXPECT_NEAR(colour.getArrayItem(3).getNumericValue(), 0.204, 1e-9);
}

TEST(ViewsReport, AddsViewsInFileOrderWithTheFirstAsDefault)
{
    // Each view has label count 0; the first view, Top, becomes /DV.
    ViewsRun run("2\nTop 0 0 0 0 0 1 100 0 0\nSide 1 2 3 -1 0 0 50.5 0 0\n");
    ASSERT_EQ(run.views3D.size(), 2u);
    EXPECT_EQ(Text(run.views3D[0], "/XN"), "Top");
    EXPECT_EQ(Text(run.views3D[1], "/XN"), "Side");
    EXPECT_EQ(Text(run.stream(), "/DV"), "Top");
    EXPECT_EQ(run.views3D[1].getKey("/CO").getNumericValue(), 50.5);
    EXPECT_TRUE(Labels(run.views3D[0]).empty());
}

TEST(ViewsReport, TurnsLabelRowsOfSevenFieldsOrMoreIntoMeasurementsNamedByRow)
{
    // Trace: row 0 has six fields and is skipped; row 1 gives label "1"; row 2 reads -1.5e1 as
    // -15, +2 as 2 and abc as 0, joins Stress and 12.5 and drops the ninth field; row 3 is empty
    // and skipped; row 4 gives label "4".
    ViewsRun run("1\nV 0 0 0 0 0 -1 250 0\n5\n"
                 "6 1 2 3 4 5 6\n"
                 "7 1 2 3 4 5 6 Max\n"
                 "9 -1.5e1 +2 abc 4 5 6 Stress 12.5 ignored\n"
                 "0\n"
                 "8 1 2 3 4 5 6 A B\n");
    ASSERT_EQ(run.views3D.size(), 1u);
    auto labels = Labels(run.views3D[0]);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(Text(labels[0], "/TRL"), "1");
    EXPECT_EQ(Text(labels[0], "/UT"), "Max");
    EXPECT_EQ(Numbers(labels[0].getKey("/A1")), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Numbers(labels[0].getKey("/TP")), (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(Text(labels[1], "/TRL"), "2");
    EXPECT_EQ(Text(labels[1], "/UT"), "Stress : 12.5");
    EXPECT_EQ(Numbers(labels[1].getKey("/A1")), (std::vector<double>{-15, 2, 0})) << "no number reads as 0";
    EXPECT_EQ(Text(labels[2], "/TRL"), "4");
    EXPECT_EQ(Text(labels[2], "/UT"), "A : B");
}

TEST(ViewsReport, WritesModelsInMillimetresWithTheirCamerasAndLabels)
{
    // Coordinates far from the origin pass through unchanged: centre x 40000 reaches the C2W
    // translation, and the label anchors keep 50000.
    ViewsRun run("1\nFar 40000 0 0 0 0 -1 250 30\n1\n7 50000 0 0 50000 100 0 Tip\n");
    EXPECT_EQ(run.result.out, "");
    ASSERT_TRUE(run.report) << "libharu alone would refuse the whole document";
    ASSERT_EQ(run.views3D.size(), 1u);
    const auto c2w = Numbers(run.views3D[0].getKey("/C2W"));
    ASSERT_EQ(c2w.size(), 12u);
    EXPECT_EQ(std::vector<double>(c2w.begin() + 9, c2w.end()), (std::vector<double>{40000, 0, -250}));
    auto labels = Labels(run.views3D[0]);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(Numbers(labels[0].getKey("/A1")), (std::vector<double>{50000, 0, 0}));
    EXPECT_EQ(Numbers(labels[0].getKey("/TP")), (std::vector<double>{50000, 100, 0}));
}

// Whatever the views file holds, the run ends normally, the file is gone and
// the views whose name and camera could be read reach the report.
struct FailureCase
{
    const char* what;
    std::optional<std::string> views;
    const char* model;
    // Whether a report is expected; this also decides the exit status and whether the views file
    // remains.
    bool pdfWritten;
    // How many views /VA must hold.
    std::size_t views3D;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.what;
}

class ViewsReportFailure : public testing::TestWithParam<FailureCase>
{};

TEST_P(ViewsReportFailure, EndsNormallyAndConsumesTheViewsFileWithTheReport)
{
    const FailureCase& c = GetParam();
    ViewsRun run(c.views, c.model);
    // Without a report the host still has every input to try again with.
    EXPECT_EQ(run.result.status, c.pdfWritten ? 1 : 0);
    // The views file remains only when one was given and no report was written.
    EXPECT_EQ(fs::exists(run.views), c.views.has_value() && !c.pdfWritten);
    EXPECT_EQ(static_cast<bool>(run.report), c.pdfWritten) << run.result.out;
    EXPECT_EQ(run.views3D.size(), c.views3D);
    if (run.report && c.views3D == 0) {
        // With no views written, the annotation stream has no /DV key at all.
        EXPECT_TRUE(run.stream().getKey("/DV").isNull());
    }
}

INSTANTIATE_TEST_SUITE_P(
    ViewsReport, ViewsReportFailure,
    testing::Values(FailureCase{"no_views_file", std::nullopt, "box.u3d", true, 0},
                    FailureCase{"view_count_0", "0\n" + kOneView, "box.u3d", true, 0},
                    FailureCase{"empty_file", "", "box.u3d", true, 0},
                    FailureCase{"truncated_camera", "1\nFront 0 0 0 0", "box.u3d", true, 0},
                    FailureCase{"truncated_label", "1\nFront 0 0 0 0 0 -1 250 0 1 8 12.5 3", "box.u3d", true, 1},
                    FailureCase{"garbage", "\x7f" "ELF\x02\x01 garbage \xff\xfe 12 x", "box.u3d", true, 0},
                    FailureCase{"huge_view_count_short_file", "2000000000\nFront 0 0 0 0 0 -1 250 0 0\n", "box.u3d",
                                true, 1},
                    FailureCase{"non_finite_numbers", "1\nN nan 0 0 inf 0 -1 inf 45 1 7 nan inf 0 1 2 3 T\n",
                                "box.u3d", true, 1},
                    FailureCase{"invalid_model", kOneView, "LICENSE-u3d.txt", false, 0}),
    qv_testing::RowName{});

struct LabelTextCase
{
    const char* what;
    std::string fields; // the text fields of a label row, code page 1252
    std::string shown;  // the label's text, UTF-8
};

void PrintTo(const LabelTextCase& c, std::ostream* os)
{
    *os << c.what;
}

class LabelTexts : public testing::TestWithParam<LabelTextCase>
{};

// 3D readers take a label's text as a PDF text string: code-page-1252 bytes above 0x7F
// reach them as UTF-16 with its byte-order mark, ASCII as the bytes themselves.
TEST_P(LabelTexts, ReachReadersAsTheCharactersTheyStandFor)
{
    const LabelTextCase& c = GetParam();
    // Two text fields separated by a space need field count 8; a single field needs 7.
    const bool twoFields = c.fields.find(' ') != std::string::npos;
    ViewsRun run("1\nV 0 0 0 0 0 -1 250 0 1\n" + std::string(twoFields ? "8" : "7") + " 1 2 3 4 5 6 " + c.fields +
                 "\n");
    ASSERT_EQ(run.views3D.size(), 1u);
    auto labels = Labels(run.views3D[0]);
    ASSERT_EQ(labels.size(), 1u);
    const std::string raw = Text(labels[0], "/UT");
    // Text whose bytes all have the high bit clear is ASCII and must arrive byte for byte.
    const bool ascii = std::all_of(c.fields.begin(), c.fields.end(), [](char b) { return (b & 0x80) == 0; });
    if (ascii) {
        EXPECT_EQ(raw, c.shown) << "the bytes as libharu writes them";
    } else {
        EXPECT_EQ(raw.substr(0, 2), "\xFE\xFF");
    }
    // getUTF8Value decodes both forms, so either way the label reads as the intended characters.
    EXPECT_EQ(labels[0].getKey("/UT").getUTF8Value(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    ViewsReport, LabelTexts,
    testing::Values(LabelTextCase{"ascii", "Max", "Max"},
                    LabelTextCase{"ascii fields joined", "Max Stress", "Max : Stress"},
                    LabelTextCase{"euro and quotes", "3\x80 \x84" "dx\x93", "3\u20AC : \u201Edx\u201C"},
                    LabelTextCase{"latin letters and units", "Gr\xF6\xDF" "e 20\xB0" "C\xB1\xB5m",
                                  "Gr\u00F6\u00DFe : 20\u00B0C\u00B1\u00B5m"},
                    LabelTextCase{"ellipsis dagger per mille trade mark y diaeresis", "\x85\x86\x89\x99\x9F",
                                  "\u2026\u2020\u2030\u2122\u0178"},
                    LabelTextCase{"undefined bytes as their C1 controls", "a\x81\x8D\x8F\x90\x9D",
                                  "a\u0081\u008D\u008F\u0090\u009D"}),
    qv_testing::RowName{});

// One view or label more than libharu holds in an array used to cost the whole
// report; the report keeps the first ones.
struct ArrayLimitCase
{
    const char* what;
    std::size_t views;
    std::size_t labelsInFirstView;
};

void PrintTo(const ArrayLimitCase& c, std::ostream* os)
{
    *os << c.what;
}

class ViewsBeyondTheArrayLimit : public testing::TestWithParam<ArrayLimitCase>
{};

// The most views, or labels per view, that the report is expected to keep.
constexpr std::size_t kArrayLimit = 32767;

TEST_P(ViewsBeyondTheArrayLimit, KeepTheFirstOnesInTheReport)
{
    const ArrayLimitCase& c = GetParam();
    std::string text = std::to_string(c.views) + "\n";
    for (std::size_t v = 0; v < c.views; ++v) {
        // The first view gets labelsInFirstView rows, the last view one row, and every other view
        // none.
        const std::size_t labels = v == 0 ? c.labelsInFirstView : v + 1 == c.views ? 1 : 0;
        text.append("V").append(std::to_string(v)).append(" 0 0 0 0 0 -1 250 0 ").append(std::to_string(labels));
        for (std::size_t i = 0; i < labels; ++i)
            text.append("\n7 1 2 3 4 5 6 T").append(std::to_string(i));
        text.append("\n");
    }
    ViewsRun run(text);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.out, "");
    ASSERT_TRUE(run.report);
    // With kArrayLimit + 1 views, view number kArrayLimit is the one dropped, so the kept list
    // ends at V32766.
    ASSERT_EQ(run.views3D.size(), std::min(c.views, kArrayLimit));
    EXPECT_EQ(Text(run.views3D.back(), "/XN"), std::string("V").append(std::to_string(run.views3D.size() - 1)));
    const auto first = Labels(run.views3D.front());
    ASSERT_EQ(first.size(), std::min(c.labelsInFirstView, kArrayLimit));
    EXPECT_EQ(Text(first.front(), "/UT"), "T0");
    EXPECT_EQ(Text(first.back(), "/TRL"), std::to_string(first.size() - 1));
    // In the views case the last view kept has no labels, because the only later labelled view was
    // dropped.
    EXPECT_EQ(Labels(run.views3D.back()).size(), c.views > kArrayLimit ? 0u : 1u) << "the view read last is dropped";
}

INSTANTIATE_TEST_SUITE_P(ViewsReport, ViewsBeyondTheArrayLimit,
                         testing::Values(ArrayLimitCase{"labels_of_one_view", 2, kArrayLimit + 1},
                                         ArrayLimitCase{"views", kArrayLimit + 1, 1}),
                         qv_testing::RowName{});

// The toolkit adopts the user's locale for the process; the host writes
// decimal points whatever the user's language.
TEST(ViewsReport, ReadsDecimalPointsUnderACommaLocale)
{
    testsupport::GermanLocale german;
    if (!german.available())
        GTEST_SKIP() << "cannot build a German locale (localedef and the locales package are needed)";
    // Radius 0.4, roll 22.5 and anchor 12.5 must still read with a decimal point while a comma
    // locale is active.
    ViewsRun run("1\nG 0 0 0 0 0 -1 0.4 22.5\n1\n7 12.5 0 0 1 2 3 T\n");
    ASSERT_EQ(run.views3D.size(), 1u);
    EXPECT_NEAR(run.views3D[0].getKey("/CO").getNumericValue(), 0.4, 1e-6);
    auto labels = Labels(run.views3D[0]);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(Numbers(labels[0].getKey("/A1")), (std::vector<double>{12.5, 0, 0}));
}

// The demo's inputs: two views with labels, a PDF that other readers open.
TEST(ViewsReport, ExampleViewsFileGivesAReportThatReadersOpen)
{
    // The example file comes from the folder named by PDF3DREPORT_EXAMPLES.
    ViewsRun run(qv_testing::readFile(fs::path(PDF3DREPORT_EXAMPLES) / "views.txt"));
    ASSERT_EQ(run.views3D.size(), 2u);
    EXPECT_FALSE(Labels(run.views3D[0]).empty());
    EXPECT_FALSE(Labels(run.views3D[1]).empty());
    for (const char* tool : {"/usr/bin/qpdf", "/usr/bin/pdftoppm"})
        if (!fs::exists(tool))
            GTEST_SKIP() << tool << " is not installed (make deps installs it)";
    // qpdf --check validates the PDF's structure; exit status 0 means no errors were found.
    const auto check = qv_testing::run("/usr/bin/qpdf", {"/usr/bin/qpdf", "--check", run.pdf});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    const auto render =
        qv_testing::run("/usr/bin/pdftoppm", {"/usr/bin/pdftoppm", "-r", "20", "-png", run.pdf, run.dir / "page"});
    EXPECT_EQ(render.status, 0) << render.out << render.err;
}

} // namespace
