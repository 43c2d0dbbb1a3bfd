#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "zqPdfEditor.h"

namespace {

using Lines = std::vector<std::string>;
using Colors = std::vector<float>;

// "00000W." renders 4002 thousandths wide in Helvetica: 40 units at size 10.
const std::string kLabel40 = "00000W.";

Colors Palette(int count)
{
    Colors flat;
    for (int i = 0; i < count; ++i) {
        const float t = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
        flat.insert(flat.end(), {t, 0.5f, 1.0f - t});
    }
    return flat;
}

// Drives the composer through the run's sequence and saves the report.
class ComposedReport
{
public:
    ComposedReport(const std::vector<Colors>& colors, const std::vector<Lines>& labels,
                   const std::vector<Lines>& frames = {})
    {
        editor.m_sModelName = "Bracket";
        editor.SetFont("Helvetica", 10);
        editor.CreatePdf();
        editor.AddPage(1100, 700);
        editor.AddU3D(1, L"" PDF3DREPORT_FIXTURES "/box.u3d");
        std::vector<Lines> results(labels.size(), Lines{"result"});
        editor.AddLegendInfo(1, colors, labels);
        editor.AddResultInfo(1, results);
        if (!frames.empty())
            editor.AddFrameInfo(1, frames);
        const std::string path = pdfPath();
        editor.SavePdf(std::wstring(path.begin(), path.end()));
    }

    std::string pdfPath() const { return (dir / "report.pdf").string(); }

    /// The page's content stream, decoded.
    std::string content() const
    {
        testsupport::Report report(pdfPath());
        auto contents = report.page.getKey("/Contents");
        std::string text;
        for (auto& stream : contents.isArray() ? contents.getArrayAsVector() : std::vector{contents}) {
            auto data = stream.getStreamData(qpdf_dl_all);
            text.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
        return text;
    }

    testsupport::ScratchDir dir;
    zqPdfEditor editor;
};

bool Shows(const std::string& content, const std::string& text)
{
    return content.find("(" + text + ") Tj") != std::string::npos;
}

TEST(ReportLayout, TextWidthTruncatesToWholeUnits)
{
    zqPdfEditor fresh;
    fresh.SetFont("Helvetica", 10);
    fresh.CreatePdf();
    fresh.AddPage(1100, 700);
    EXPECT_FLOAT_EQ(fresh.GetTextWidth(kLabel40, fresh.m_pFont, 10), 40.0f);  // 40.02
    EXPECT_FLOAT_EQ(fresh.GetTextWidth("ab", fresh.m_pFont, 10), 11.0f);      // 11.12
    EXPECT_FLOAT_EQ(fresh.GetTextWidth("", fresh.m_pFont, 10), 0.0f);
    EXPECT_FLOAT_EQ(fresh.GetTextWidth("ab", nullptr, 10), 0.0f);
    EXPECT_EQ(fresh.GetLongerStr({"ab", "cd", "e"}), "ab");
    EXPECT_EQ(fresh.GetLongerStr({}), " ");
    HPDF_Free(fresh.m_pPdf);
}

TEST(ReportLayout, AnnotationSpansThePageWithoutLegends)
{
    ComposedReport r({}, {});
    EXPECT_EQ(testsupport::Report(r.pdfPath()).rect(), (std::vector<double>{10, 30, 1090, 660}));
}

TEST(ReportLayout, OneLegendTakesItsWidthOnTheLeft)
{
    ComposedReport r({Palette(3)}, {{"1", kLabel40, "3", "4"}});
    EXPECT_EQ(testsupport::Report(r.pdfPath()).rect(), (std::vector<double>{105, 30, 1090, 660}));
}

TEST(ReportLayout, SecondLegendWithoutLabelsLeavesTheRightEdgeAtTheMargin)
{
    ComposedReport r({Palette(3), Palette(3)}, {{"1", kLabel40, "3", "4"}, {}});
    EXPECT_EQ(testsupport::Report(r.pdfPath()).rect(), (std::vector<double>{105, 30, 1090, 660}));
}

TEST(ReportLayout, TwoLegendsFrameTheAnnotation)
{
    ComposedReport r({Palette(3), Palette(2)}, {{"1", kLabel40, "3", "4"}, {"hi", kLabel40}});
    EXPECT_EQ(testsupport::Report(r.pdfPath()).rect(), (std::vector<double>{105, 30, 1100 - 105, 660}));
    const std::string content = r.content();
    // The second legend stands right of the annotation: its labels 50 units
    // right of right edge + margin.
    EXPECT_NE(content.find("1055 650 Td\n(hi) Tj"), std::string::npos) << content.substr(0, 400);
}

TEST(ReportLayout, MismatchedCountsSuppressAllLegends)
{
    ComposedReport r({Palette(3)}, {{"a", "b", "c", "d"}, {"e"}});
    EXPECT_EQ(testsupport::Report(r.pdfPath()).rect(), (std::vector<double>{10, 30, 1090, 660}));
    EXPECT_FALSE(Shows(r.content(), "a"));
}

TEST(ReportLayout, LegendsBeyondTheSecondAreNotDrawn)
{
    ComposedReport r({Palette(2), Palette(2), Palette(2)},
                     {{"left", "L2", "L3"}, {"right", "R2", "R3"}, {"third", "T2", "T3"}});
    const auto rect = testsupport::Report(r.pdfPath()).rect();
    EXPECT_LT(rect[2], 1090.0) << "the right edge leaves room for the second legend";
    const std::string content = r.content();
    EXPECT_TRUE(Shows(content, "left"));
    EXPECT_TRUE(Shows(content, "right"));
    EXPECT_FALSE(Shows(content, "third"));
}

TEST(ReportLayout, LegendModesFollowTheLabelCount)
{
    struct Case
    {
        int colors;
        Lines labels;
        bool drawn;
    };
    const std::vector<Case> table = {
        {3, {"d1", "d2", "d3", "d4"}, true},  // discrete
        {3, {"c1", "c2", "c3"}, true},        // continuous
        {1, {"one"}, true},                   // continuous, no rows
        {3, {"x1", "x2"}, false},
        {3, {"y1", "y2", "y3", "y4", "y5"}, false},
        {0, {"z1"}, false},
    };
    for (const auto& c : table) {
        ComposedReport r({Palette(c.colors)}, {c.labels});
        const std::string content = r.content();
        for (const auto& label : c.labels)
            EXPECT_EQ(Shows(content, label), c.drawn) << label;
    }
}

TEST(ReportLayout, FooterAndRuleSitAtTheBottom)
{
    ComposedReport r({}, {});
    EXPECT_NEAR(r.editor.m_fFooterTop, 21.22f, 1e-4);
    const std::string content = r.content();
    EXPECT_NE(content.find("366.66666 5 Td\n(Created from Quorvix model Bracket) Tj"), std::string::npos);
    EXPECT_NE(content.find("0 16.22 m\n1100 16.22 l"), std::string::npos);
}

TEST(ReportLayout, FrameBlocksRaiseTheAnnotationAndAlignToTheirSide)
{
    ComposedReport r({}, {}, {{"left 1", "left 2"}, {"right 1", "right 2", "right 3"}});
    const float fh = 10 * 931 / 1000.0f; // Helvetica's box top
    const float bottom = 3 * (fh + 5) + (fh + 5) + r.editor.m_fFooterTop;
    EXPECT_NEAR(r.editor.m_rc3DArea.bottom, bottom, 1e-3);
    const std::string content = r.content();
    // Left block at x = 10, last line 5 above the footer; right block ends at 1090.
    EXPECT_NE(content.find("10 26.22 Td\n(left 2) Tj"), std::string::npos);
    EXPECT_NE(content.find("10 41.22 Td\n(left 1) Tj"), std::string::npos);
    zqPdfEditor measure;
    measure.SetFont("Helvetica", 10);
    measure.CreatePdf();
    measure.AddPage(1100, 700);
    const float w = measure.GetTextWidth("right 3", measure.m_pFont, 10);
    HPDF_Free(measure.m_pPdf);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%g 26.22 Td\n(right 3) Tj", 1090.0 - w);
    EXPECT_NE(content.find(expected), std::string::npos) << expected;
}

TEST(ReportLayout, RowHeightShrinksToFitAndStaysShrunk)
{
    ComposedReport ten({Palette(10)}, {Lines(11, "v")});
    EXPECT_FLOAT_EQ(ten.editor.m_fLegendRowHeight, 30.0f);

    ComposedReport thirty({Palette(30), Palette(10)}, {Lines(31, "v"), Lines(11, "w")},
                          {{"frame"}});
    const float avail = thirty.editor.m_rc3DArea.top - thirty.editor.m_rc3DArea.bottom;
    EXPECT_FLOAT_EQ(thirty.editor.m_fLegendRowHeight, avail / 30);
}

} // namespace
