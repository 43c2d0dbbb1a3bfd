#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReportStart.h"
#include "RowName.h"
#include "ScratchFiles.h"
#include "TestSupport.h"
#include "zqPdfEditor.h"

namespace {

using Lines = std::vector<std::string>;
using Colors = std::vector<float>;

// "00000W." renders 4002 thousandths wide in Helvetica: 40 units at size 10.
const std::string kLabel40 = "00000W.";

// `count` colours, three floats each, from blue to red.
Colors Palette(std::size_t count)
{
    Colors flat(3 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const float t = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
        flat[3 * i] = t;
        flat[3 * i + 1] = 0.5f;
        flat[3 * i + 2] = 1.0f - t;
    }
    return flat;
}

// The composer begun as a report run begins it, on the box model in Helvetica 10, with one
// result line per legend.
std::unique_ptr<zqPdfEditor> Start(const std::vector<Colors>& colors = {}, const std::vector<Lines>& labels = {},
                                   const std::vector<Lines>& frames = {})
{
    ReportParams params;
    params.modelName = "Bracket";
    params.fontName = "Helvetica";
    params.fontSize = 10;
    params.legendColors = colors;
    params.legendLabels = labels;
    params.resultLines.assign(labels.size(), Lines{"result"});
    params.frameRows = frames;
    return StartReport(params, L"" PDF3DREPORT_EXAMPLES "/box.u3d");
}

// A started composer's report, saved.
class ComposedReport
{
public:
    ComposedReport(const std::vector<Colors>& colors, const std::vector<Lines>& labels,
                   const std::vector<Lines>& frames = {})
        : editor(Start(colors, labels, frames))
    {
        const std::string path = pdfPath();
        editor->SavePdf(std::wstring(path.begin(), path.end()));
    }

    std::string pdfPath() const { return (dir / "report.pdf").string(); }

    /// The page's content stream, decoded.
    std::string content() const { return testsupport::Report(pdfPath()).content(); }

    qv_testing::ScratchDir dir;
    std::unique_ptr<zqPdfEditor> editor;
};

bool Shows(const std::string& content, const std::string& text)
{
    return content.find("(" + text + ") Tj") != std::string::npos;
}

TEST(ReportLayout, TextWidthTruncatesToWholeUnits)
{
    const auto fresh = Start();
    EXPECT_FLOAT_EQ(fresh->GetTextWidth(kLabel40, fresh->m_pFont, 10), 40.0f);  // 40.02
    EXPECT_FLOAT_EQ(fresh->GetTextWidth("ab", fresh->m_pFont, 10), 11.0f);      // 11.12
    EXPECT_FLOAT_EQ(fresh->GetTextWidth("", fresh->m_pFont, 10), 0.0f);
    EXPECT_FLOAT_EQ(fresh->GetTextWidth("ab", nullptr, 10), 0.0f);
    EXPECT_EQ(fresh->GetLongerStr({"ab", "cd", "e"}), "ab");
    EXPECT_EQ(fresh->GetLongerStr({}), " ");
    HPDF_Free(fresh->m_pPdf);
}

// Which legends are drawn, and where they leave the 3D annotation.
struct LegendCase
{
    const char* what;
    std::vector<Colors> colors;
    std::vector<Lines> labels;
    std::optional<std::vector<double>> rect; // of the 3D annotation: left, bottom, right, top
    Lines drawn;                             // texts the page shows
    Lines hidden;                            // texts it does not show
    std::string content = {};                // a further piece of the page's content stream
};

void PrintTo(const LegendCase& c, std::ostream* os)
{
    *os << c.what;
}

class Legends : public testing::TestWithParam<LegendCase>
{};

TEST_P(Legends, AreDrawnBesideTheAnnotation)
{
    const LegendCase& c = GetParam();
    ComposedReport r(c.colors, c.labels);
    if (c.rect) {
        EXPECT_EQ(testsupport::Report(r.pdfPath()).rect(), *c.rect);
    }
    const std::string content = r.content();
    for (const auto& text : c.drawn)
        EXPECT_TRUE(Shows(content, text)) << text;
    for (const auto& text : c.hidden)
        EXPECT_FALSE(Shows(content, text)) << text;
    if (!c.content.empty()) {
        EXPECT_NE(content.find(c.content), std::string::npos) << content.substr(0, 400);
    }
}

const std::vector<double> kFullWidth = {10, 30, 1090, 660};

INSTANTIATE_TEST_SUITE_P(
    ReportLayout, Legends,
    testing::Values(
        // The annotation spans the page less its margins without legends; a legend takes its
        // width on the left, a second one on the right.
        LegendCase{"no legends", {}, {}, kFullWidth, {}, {}},
        LegendCase{"one legend takes its width on the left", {Palette(3)}, {{"1", kLabel40, "3", "4"}},
                   std::vector<double>{105, 30, 1090, 660}, {"1", kLabel40}, {}},
        LegendCase{"second legend without labels leaves the right edge at the margin", {Palette(3), Palette(3)},
                   {{"1", kLabel40, "3", "4"}, {}}, std::vector<double>{105, 30, 1090, 660}, {"1"}, {}},
        // The second legend stands right of the annotation: its labels 50 units right of
        // right edge + margin.
        LegendCase{"two legends frame the annotation", {Palette(3), Palette(2)},
                   {{"1", kLabel40, "3", "4"}, {"hi", kLabel40}}, std::vector<double>{105, 30, 1100 - 105, 660},
                   {"1", "hi"}, {}, "1055 650 Td\n(hi) Tj"},
        LegendCase{"mismatched counts suppress all legends", {Palette(3)}, {{"a", "b", "c", "d"}, {"e"}}, kFullWidth,
                   {}, {"a", "e"}},
        // The right edge leaves room for the second legend only.
        LegendCase{"legends beyond the second are not drawn", {Palette(2), Palette(2), Palette(2)},
                   {{"left", "L2", "L3"}, {"right", "R2", "R3"}, {"third", "T2", "T3"}},
                   std::vector<double>{78, 30, 1016, 660}, {"left", "right"}, {"third"}},
        // Labels one more than the colours: discrete; as many: continuous; else no legend.
        LegendCase{"discrete", {Palette(3)}, {{"d1", "d2", "d3", "d4"}}, std::nullopt, {"d1", "d2", "d3", "d4"}, {}},
        LegendCase{"continuous", {Palette(3)}, {{"c1", "c2", "c3"}}, std::nullopt, {"c1", "c2", "c3"}, {}},
        LegendCase{"continuous without rows", {Palette(1)}, {{"one"}}, std::nullopt, {"one"}, {}},
        LegendCase{"too few labels", {Palette(3)}, {{"x1", "x2"}}, std::nullopt, {}, {"x1", "x2"}},
        LegendCase{"too many labels", {Palette(3)}, {{"y1", "y2", "y3", "y4", "y5"}}, std::nullopt, {},
                   {"y1", "y2", "y3", "y4", "y5"}},
        LegendCase{"no colours", {Palette(0)}, {{"z1"}}, std::nullopt, {}, {"z1"}}),
    qv_testing::RowName{});

TEST(ReportLayout, FooterAndRuleSitAtTheBottom)
{
    ComposedReport r({}, {});
    EXPECT_NEAR(r.editor->m_fFooterTop, 21.22f, 1e-4);
    const std::string content = r.content();
    EXPECT_NE(content.find("366.66666 5 Td\n(Created from Quorvix model Bracket) Tj"), std::string::npos);
    EXPECT_NE(content.find("0 16.22 m\n1100 16.22 l"), std::string::npos);
}

TEST(ReportLayout, FrameBlocksRaiseTheAnnotationAndAlignToTheirSide)
{
    ComposedReport r({}, {}, {{"left 1", "left 2"}, {"right 1", "right 2", "right 3"}});
    const float fh = 10 * 931 / 1000.0f; // Helvetica's box top
    const float bottom = 3 * (fh + 5) + (fh + 5) + r.editor->m_fFooterTop;
    EXPECT_NEAR(r.editor->m_rc3DArea.bottom, bottom, 1e-3);
    const std::string content = r.content();
    // Left block at x = 10, last line 5 above the footer; right block ends at 1090.
    EXPECT_NE(content.find("10 26.22 Td\n(left 2) Tj"), std::string::npos);
    EXPECT_NE(content.find("10 41.22 Td\n(left 1) Tj"), std::string::npos);
    const auto measure = Start();
    const float w = measure->GetTextWidth("right 3", measure->m_pFont, 10);
    HPDF_Free(measure->m_pPdf);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%g 26.22 Td\n(right 3) Tj", 1090.0 - w);
    EXPECT_NE(content.find(expected), std::string::npos) << expected;
}

TEST(ReportLayout, RowHeightShrinksToFitAndStaysShrunk)
{
    ComposedReport ten({Palette(10)}, {Lines(11, "v")});
    EXPECT_FLOAT_EQ(ten.editor->m_fLegendRowHeight, 30.0f);

    ComposedReport thirty({Palette(30), Palette(10)}, {Lines(31, "v"), Lines(11, "w")},
                          {{"frame"}});
    const float avail = thirty.editor->m_rc3DArea.top - thirty.editor->m_rc3DArea.bottom;
    EXPECT_FLOAT_EQ(thirty.editor->m_fLegendRowHeight, avail / 30);
}

} // namespace
