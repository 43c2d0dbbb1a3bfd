#include "zqPdfEditor.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "Hpdf3DEntries.h"
#include "ReportFile.h"
#include "zkGlobals.h"

namespace {

// Where a document libharu refuses anyway would go: it is never written to.
class NoFile : public DocumentSink
{
public:
    int Write(const unsigned char* /*data*/, std::size_t /*size*/) override { return EIO; }
    int Copy(int /*fd*/, std::uint64_t /*offset*/, std::uint64_t /*size*/) override { return EIO; }
};

// The local time of `when` with its offset from UTC, as the document
// information's dates carry it.
HPDF_Date LocalDate(std::time_t when)
{
    std::tm local = {};
    ::localtime_r(&when, &local);
    HPDF_Date date = {};
    date.year = local.tm_year + 1900;
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    date.hour = local.tm_hour;
    date.minutes = local.tm_min;
    // libharu refuses a leap second, and with it the whole document.
    date.seconds = std::min(local.tm_sec, 59);
    const long offset = local.tm_gmtoff;
    date.ind = offset > 0 ? '+' : offset < 0 ? '-' : 'Z';
    date.off_hour = static_cast<HPDF_INT>(std::labs(offset) / 3600);
    date.off_minutes = static_cast<HPDF_INT>(std::labs(offset) % 3600 / 60);
    return date;
}

// The model name as the footer shows it: control bytes (the carriage return of
// a host that writes CRLF lines, say) have no glyph there and no place in a
// title.
std::string ShownName(const std::string& name)
{
    std::string shown;
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            shown += c;
    return shown;
}

} // namespace

void pdf_error_handler(HPDF_STATUS error_no, HPDF_STATUS detail_no, void* /*user_data*/)
{
    // The host reads these lines; the numbers are cut to 32 bits on purpose.
    std::printf("ERROR: error_no=%04X, detail_no=%u\n", static_cast<unsigned>(error_no),
                static_cast<unsigned>(detail_no));
    std::fflush(stdout);
}

zqPdfEditor::zqPdfEditor() = default;
zqPdfEditor::~zqPdfEditor() = default;

void zqPdfEditor::SetFont(std::string fontName, int size)
{
    m_sFontName = std::move(fontName);
    // libharu refuses any other size, and with it the whole report.
    if (size <= 0)
        size = 10;
    m_nFontSize = std::min(size, static_cast<int>(HPDF_MAX_FONTSIZE));
}

int zqPdfEditor::CreatePdf()
{
    m_pPdf = HPDF_New(pdf_error_handler, nullptr);
    // The 3D annotation needs PDF 1.6, its toolbar entry and lighting schemes 1.7.
    Hpdf3DEntries::DeclarePdf17(m_pPdf);
    return 0;
}

bool IsSymbolicFont(const std::string& name)
{
    return name == "Symbol" || name == "ZapfDingbats";
}

HPDF_Font zqPdfEditor::LoadFont(const std::string& name)
{
    // The host's texts are code-page-1252 bytes, which WinAnsiEncoding shows as
    // the glyphs it meant. The symbol fonts have no such glyphs; their own
    // encoding stays.
    return HPDF_GetFont(m_pPdf, name.c_str(), IsSymbolicFont(name) ? nullptr : "WinAnsiEncoding");
}

int zqPdfEditor::AddPage(float width, float height)
{
    m_pPage = HPDF_AddPage(m_pPdf);
    m_vPages.push_back(m_pPage);
    HPDF_Page_SetHeight(m_pPage, height);
    HPDF_Page_SetWidth(m_pPage, width);
    m_fPageWidth = width;
    m_fPageHeight = height;
    m_pFont = LoadFont(m_sFontName);
    HPDF_Page_SetFontAndSize(m_pPage, m_pFont, static_cast<HPDF_REAL>(m_nFontSize));
    return 1;
}

int zqPdfEditor::AddU3D(int pageNo, std::wstring path)
{
    if (m_vPages.empty() && pageNo != 0)
        return 0;
    m_sModelPath = zkGlobals::decodeString1(path, kReportCodePage);
    m_pU3D = Hpdf3DEntries::LoadU3DFromFile(m_pPdf, m_sModelPath.c_str());
    return 1;
}

int zqPdfEditor::AddLegendInfo(int /*pageNo*/, const std::vector<std::vector<float>>& colors,
                               const std::vector<std::vector<std::string>>& labels)
{
    m_vLegendColors = colors;
    m_vLegendLabels = labels;
    return 1;
}

int zqPdfEditor::AddResultInfo(int /*pageNo*/, const std::vector<std::vector<std::string>>& results)
{
    m_vResultInfo = results;
    return 1;
}

int zqPdfEditor::AddFrameInfo(int /*pageNo*/, const std::vector<std::vector<std::string>>& frames)
{
    m_vFrameInfo = frames;
    return 1;
}

namespace {
// Legends are drawn only when every result block brought its colours, labels and
// result lines; a mismatch suppresses them all.
size_t DrawnLegendCount(const zqPdfEditor& e)
{
    const size_t n = e.m_vLegendLabels.size();
    if (n == 0 || e.m_vLegendColors.size() != n || e.m_vResultInfo.size() != n)
        return 0;
    // Only two legends have a place on the page: left and right of the annotation.
    return std::min<size_t>(n, 2);
}
} // namespace

void zqPdfEditor::SetDocumentInfo()
{
    // After an error libharu refuses every call with a line of its own; the
    // host's output stays as it was.
    if (HPDF_GetError(m_pPdf) != HPDF_OK)
        return;
    const std::string title = ShownName(m_sModelName);
    if (!title.empty())
        Hpdf3DEntries::SetTitle(m_pPdf, title);
    HPDF_SetInfoAttr(m_pPdf, HPDF_INFO_CREATOR, "pdf3dreport");
    const HPDF_Date now = LocalDate(std::time(nullptr));
    HPDF_SetInfoDateAttr(m_pPdf, HPDF_INFO_CREATION_DATE, now);
    HPDF_SetInfoDateAttr(m_pPdf, HPDF_INFO_MOD_DATE, now);
}

float zqPdfEditor::FrameRowsTop(std::size_t rows, float fontHeight) const
{
    // Where the 3D area has always been laid out above `rows` rows...
    const float laidOut = static_cast<float>(rows) * (fontHeight + 5) + (fontHeight + 5) + m_fFooterTop;
    if (rows == 0)
        return laidOut;
    // ...and the top of the last row as DrawFrameInfo draws them, 15 apart
    // whatever the size: in small sizes that is higher.
    const float drawn = m_fFooterTop + 5 + 15 * static_cast<float>(rows - 1) + fontHeight;
    return std::max(laidOut, drawn);
}

void zqPdfEditor::LayOut3DArea(float fontHeight)
{
    auto span = [this](size_t k) {
        const float w = GetTextWidth(GetLongerStr(m_vLegendLabels[k]), m_pFont, m_nFontSize);
        return m_fMargin + m_fLegendBoxWidth + m_fLegendTickLength + w + m_fMargin + 5;
    };

    float left = m_fMargin;
    float right = m_fPageWidth - m_fMargin;
    const size_t legends = DrawnLegendCount(*this);
    if (legends > 0) {
        if (!m_vLegendLabels[0].empty())
            left = span(0);
        if (legends > 1 && !m_vLegendLabels[1].empty())
            right = m_fPageWidth - span(1);
    }

    const float top = m_fPageHeight - m_fTopGap;
    float bottom = m_fBottomGap;
    if (!m_vFrameInfo.empty()) {
        // The 3D area keeps at least half the height between the footer and
        // the top gap; frame rows that would push it lower are left out, the
        // last ones first.
        const float lowest = top - (top - m_fFooterTop) / 2;
        size_t rows = 0;
        for (const auto& block : m_vFrameInfo)
            rows = std::max(rows, block.size());
        // Rows are drawn 15 apart, so no more than the page's height in units fit.
        rows = std::min(rows, static_cast<size_t>(m_fPageHeight));
        while (rows > 0 && FrameRowsTop(rows, fontHeight) > lowest)
            --rows;
        for (auto& block : m_vFrameInfo)
            if (block.size() > rows)
                block.resize(rows);
        bottom = std::min(FrameRowsTop(rows, fontHeight), lowest);
    }
    m_rc3DArea = HPDF_Rect{left, bottom, right, top};
}

void zqPdfEditor::DrawLegends()
{
    const size_t legends = DrawnLegendCount(*this);
    m_fLegendX = m_fMargin;
    for (size_t k = 0; k < legends; ++k) {
        std::vector<float> flat = m_vLegendColors[k];
        std::vector<zqColor> colors;
        for (size_t i = 0; i + 2 < flat.size(); i += 3)
            colors.push_back(zqColor{ClampColorComponent(flat[i]), ClampColorComponent(flat[i + 1]),
                                     ClampColorComponent(flat[i + 2]), 0.0f});
        if (!colors.empty()) {
            const float avail = m_rc3DArea.top - m_rc3DArea.bottom;
            const float count = static_cast<float>(colors.size());
            if (m_fLegendRowHeight * count > avail)
                m_fLegendRowHeight = avail / count;
        }
        DrawLegend(m_pPage, &colors, &m_vLegendLabels[k]);
        m_fLegendX = m_rc3DArea.right + m_fMargin;
    }
}

void zqPdfEditor::DrawFrameBlocks()
{
    m_fLegendX = m_fMargin;
    for (auto& block : m_vFrameInfo) {
        DrawFrameInfo(m_pPage, m_fLegendX, block);
        m_fLegendX = m_rc3DArea.right + m_fMargin;
    }
}

bool zqPdfEditor::SavePdf(std::wstring path)
{
    ComposePage();
    bool committed = false;
    if (HPDF_GetError(m_pPdf) != HPDF_OK) {
        // libharu refuses the document and says so, as it always has; no file
        // is made for it.
        NoFile none;
        Hpdf3DEntries::SaveThrough(m_pPdf, none);
    } else {
        int error = 0;
        auto report = ReportFile::Open(zkGlobals::decodeString1(path, kReportCodePage), error);
        if (!report) {
            Hpdf3DEntries::RaiseError(m_pPdf, HPDF_FILE_OPEN_ERROR, static_cast<HPDF_STATUS>(error));
        } else if (Hpdf3DEntries::SaveThrough(m_pPdf, *report) == HPDF_OK) {
            // A close that fails (a full disk met by the last block) is a failed write too.
            error = report->Commit();
            if (error != 0)
                Hpdf3DEntries::RaiseError(m_pPdf, HPDF_FILE_IO_ERROR, static_cast<HPDF_STATUS>(error));
            committed = error == 0;
        }
    }
    HPDF_Free(m_pPdf);
    m_pPdf = nullptr;
    return committed;
}

void zqPdfEditor::ComposePage()
{
    m_fTopGap = 40;
    SetDocumentInfo();
    DrawQuorvixInfo(m_pPage, m_sModelName);
    LayOut3DArea(GetFontHeight(m_pFont, m_nFontSize));

    // Without a loaded model there is nothing to show in 3D; the rest of the
    // page is still drawn.
    if (m_pU3D) {
        HPDF_Annotation annot = Hpdf3DEntries::Create3DAnnot(m_pPage, m_rc3DArea, m_pU3D);
        if (annot)
            Hpdf3DEntries::SetContents(annot, "3D model: " + ShownName(m_sModelName));
        // What readers without 3D show, and what prints: the model drawn as the
        // annotation opens, else a panel that names the model.
        const float width = std::fabs(m_rc3DArea.right - m_rc3DArea.left);
        const float height = std::fabs(m_rc3DArea.top - m_rc3DArea.bottom);
        if (annot && !SetPosterAppearance(annot, width, height))
            Hpdf3DEntries::SetNormalAppearance(m_pPdf, annot, width, height, PanelContent(width, height), m_pFont);
    }

    DrawLegends();
    if (!m_vFrameInfo.empty())
        DrawFrameBlocks();
}
