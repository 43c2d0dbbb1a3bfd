#include "zqPdfEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "TextFit.h"

namespace {

// The footer's size, and the sizes it may shrink to: it keeps its place from a
// third of the page down to the first, and is cut with an ellipsis only at the last.
constexpr float kFooterSize = 12.0f;
constexpr float kReadableFooterSize = 8.0f;
constexpr float kSmallestFooterSize = 4.0f;
// The ellipsis in WinAnsiEncoding, the footer font's.
constexpr const char* kEllipsis = "\x85";

// The width of `text` in `font`, in thousandths of the size: exact, unlike
// GetTextWidth's.
float Thousandths(HPDF_Font font, const std::string& text)
{
    const HPDF_TextWidth tw =
        HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(text.data()), static_cast<HPDF_UINT>(text.size()));
    return static_cast<float>(tw.width);
}

// The largest size in hundredths of a point, at most `largest`, at which a text
// `thousandths` wide fits into `room`.
float SizeToFit(float thousandths, float room, float largest)
{
    if (thousandths <= 0)
        return largest;
    return std::min(largest, std::floor(room * 1000.0f / thousandths * 100.0f) / 100.0f);
}

} // namespace

void zqPdfEditor::DrawText(HPDF_Page page, float x, float y, const char* text)
{
    HPDF_Page_BeginText(page);
    HPDF_Page_MoveTextPos(page, x, y);
    HPDF_Page_ShowText(page, text);
    HPDF_Page_EndText(page);
}

void zqPdfEditor::DrawLine(HPDF_Page page, float x, float y, int length)
{
    HPDF_Page_MoveTo(page, x, y);
    HPDF_Page_LineTo(page, x + static_cast<float>(length), y);
    HPDF_Page_Stroke(page);
}

void zqPdfEditor::DrawVerticalLine(HPDF_Page page, float x, float y, int length)
{
    HPDF_Page_MoveTo(page, x, y);
    HPDF_Page_LineTo(page, x, y + static_cast<float>(length));
    HPDF_Page_Stroke(page);
}

void zqPdfEditor::DrawGradientRect(HPDF_Page page, zqColor bottom, zqColor top, int x, int y, int width,
                                   int height)
{
    if (height <= 0)
        return;
    const float h = static_cast<float>(height);
    const float dr = (top.red - bottom.red) / h;
    const float dg = (top.green - bottom.green) / h;
    const float db = (top.blue - bottom.blue) / h;
    // Lines 1.5 wide, one unit apart, overlap into a solid fill.
    for (int k = 1; k < height; ++k) {
        const float fk = static_cast<float>(k);
        // Rounding must not carry a blend past 0 or 1, which libharu refuses.
        HPDF_Page_SetRGBStroke(page, ClampColorComponent(bottom.red + dr * fk),
                               ClampColorComponent(bottom.green + dg * fk), ClampColorComponent(bottom.blue + db * fk));
        HPDF_Page_SetLineWidth(page, 1.5f);
        DrawLine(page, static_cast<float>(x), static_cast<float>(y + k), static_cast<int>(m_fLegendBoxWidth));
    }
    HPDF_Page_SetRGBStroke(page, 0, 0, 0);
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    DrawLine(page, fx, fy, width);
    DrawVerticalLine(page, fx + static_cast<float>(width), fy, height);
    DrawLine(page, fx, fy + h, width);
    DrawVerticalLine(page, fx, fy, height);
}

float zqPdfEditor::GetTextWidth(const std::string& text, HPDF_Font font, int size)
{
    const HPDF_TextWidth tw =
        HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(text.data()), static_cast<HPDF_UINT>(text.size()));
    // Unsigned integer arithmetic, truncating, as the host's layout expects.
    const std::uint32_t width = static_cast<std::uint32_t>(tw.width) * static_cast<std::uint32_t>(size) / 1000u;
    return static_cast<float>(width);
}

float zqPdfEditor::GetFontHeight(HPDF_Font font, int size)
{
    const HPDF_Box box = HPDF_Font_GetBBox(font);
    return static_cast<float>(size) * box.top / 1000.0f;
}

std::string zqPdfEditor::GetLongerStr(std::vector<std::string> strings)
{
    if (strings.empty())
        return " ";
    size_t longest = 0;
    for (size_t i = 1; i < strings.size(); ++i)
        if (strings[i].size() > strings[longest].size())
            longest = i;
    return strings[longest];
}

void zqPdfEditor::DrawLegend(HPDF_Page page, std::vector<zqColor>* colors, std::vector<std::string>* labels)
{
    const size_t nc = colors->size();
    const size_t nl = labels->size();
    if (nc == 0 || nl == 0)
        return;
    const bool discrete = nl == nc + 1;
    if (!discrete && nl != nc)
        return;
    const size_t rows = discrete ? nc : nc - 1;

    const int x0 = static_cast<int>(m_fLegendX);
    int y = static_cast<int>(m_rc3DArea.top - 5);
    const int step = static_cast<int>(m_fLegendRowHeight);
    const int tick = static_cast<int>(m_fLegendTickLength);
    const int box = static_cast<int>(m_fLegendBoxWidth);
    const float labelX = static_cast<float>(x0) + m_fMargin + m_fLegendBoxWidth + m_fLegendTickLength;
    const float tickX = static_cast<float>(x0) + m_fLegendBoxWidth;

    DrawLine(page, tickX, static_cast<float>(y), tick);
    for (size_t j = 0; j < rows; ++j) {
        DrawText(page, labelX, static_cast<float>(y - 5), (*labels)[j].c_str());
        y -= step;
        const zqColor& rowTop = (*colors)[j];
        const zqColor& rowBottom = discrete ? rowTop : (*colors)[j + 1];
        DrawGradientRect(page, rowBottom, rowTop, x0, y, box, step);
        DrawLine(page, static_cast<float>(x0), static_cast<float>(y), box);
        DrawLine(page, tickX, static_cast<float>(y), tick);
    }
    DrawLine(page, static_cast<float>(x0), static_cast<float>(y), box);
    DrawText(page, labelX, static_cast<float>(y - 5), (*labels)[discrete ? nc : nc - 1].c_str());
}

void zqPdfEditor::DrawFrameInfo(HPDF_Page page, float x, std::vector<std::string>& lines)
{
    float y = m_fFooterTop + 5;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        // A block right of the page's middle is right-aligned line by line.
        if (x > 0.5f * m_fPageWidth)
            x = m_fPageWidth - GetTextWidth(*line, m_pFont, m_nFontSize) - m_fMargin;
        DrawText(page, x, y, line->c_str());
        y += 15;
    }
}

void zqPdfEditor::DrawQuorvixInfo(HPDF_Page page, const std::string& modelName)
{
    HPDF_Font footerFont = LoadFont("Times-Bold");
    std::string footer = "Created from Quorvix model " + modelName;
    // A footer too wide for the page between its margins is set smaller: from a
    // third of the page while it stays readable there, else from the margin.
    float size = kFooterSize;
    float x = m_fPageWidth / 3;
    const float thousandths = Thousandths(footerFont, footer);
    if (thousandths * kFooterSize / 1000.0f > m_fPageWidth - m_fMargin - x) {
        size = SizeToFit(thousandths, m_fPageWidth - m_fMargin - x, kFooterSize);
        if (size < kReadableFooterSize) {
            x = m_fMargin;
            size = std::max(SizeToFit(thousandths, m_fPageWidth - 2 * m_fMargin, kFooterSize), kSmallestFooterSize);
            auto width = [&](const std::string& text) { return Thousandths(footerFont, text) * size / 1000.0f; };
            footer = CutWithEllipsis(footer, m_fPageWidth - 2 * m_fMargin, width, kEllipsis);
        }
    }
    HPDF_Page_SetFontAndSize(page, footerFont, size);
    m_fFooterTop = GetFontHeight(footerFont, 12) + 5;
    DrawText(page, x, 5, footer.c_str());
    DrawLine(page, 0, m_fFooterTop, static_cast<int>(m_fPageWidth));
    m_fFooterTop += 5;
    m_pFont = LoadFont(m_sFontName);
    HPDF_Page_SetFontAndSize(m_pPage, m_pFont, static_cast<HPDF_REAL>(m_nFontSize));
}
