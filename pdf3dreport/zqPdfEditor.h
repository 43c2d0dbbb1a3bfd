#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <hpdf.h>

#include "ViewsFile.h"
#include "zqColor.h"

/// libharu's error handler for the report document: prints
/// "ERROR: error_no=%04X, detail_no=%u" on standard output and lets the run go on.
void pdf_error_handler(HPDF_STATUS error_no, HPDF_STATUS detail_no, void* user_data);

/// True for the base-14 fonts that keep their own encoding (Symbol,
/// ZapfDingbats); every other font shows the host's code-page-1252 bytes.
bool IsSymbolicFont(const std::string& name);

/// Composes the one-page 3D PDF report. The run drives it in a fixed order:
/// m_sModelName, SetFont, CreatePdf, AddPage, AddU3D, AddLegendInfo,
/// AddResultInfo, AddFrameInfo (only with frame rows), AddViews, SavePdf.
/// The object owns the libharu document from CreatePdf until SavePdf frees it.
class zqPdfEditor
{
public:
    zqPdfEditor();
    ~zqPdfEditor();
    zqPdfEditor(const zqPdfEditor&) = delete;
    zqPdfEditor& operator=(const zqPdfEditor&) = delete;

    void SetFont(std::string fontName, int size);
    int CreatePdf();
    int AddPage(float width, float height);
    /// Loads the U3D model; 0 when no page exists yet and pageNo is not 0.
    int AddU3D(int pageNo, std::wstring path);
    int AddLegendInfo(int pageNo, const std::vector<std::vector<float>>& colors,
                      const std::vector<std::vector<std::string>>& labels);
    int AddResultInfo(int pageNo, const std::vector<std::vector<std::string>>& results);
    int AddFrameInfo(int pageNo, const std::vector<std::vector<std::string>>& frames);
    /// Reads the views file in the profile directory (ViewsFilePath) and adds
    /// its views; the run deletes the file once the report is written.
    int AddViews();
    /// Adds the views to the model, the first as its default; nothing without
    /// a model and a page.
    void AddSavedViews(std::vector<SavedView>& views);
    /// Adds one 3D comment measurement per label row to m_pView.
    int AttachLabels(const std::vector<std::vector<std::string>>& rows);
    /// Lays the page out, draws it, writes the file and frees the document.
    /// True when the report took the path's place; otherwise whatever stood
    /// there is left as it was, and the cause went to the error handler.
    bool SavePdf(std::wstring path);
    /// Lays the page out and draws it: the part of SavePdf before the write.
    void ComposePage();
    /// The 3D annotation's appearance for readers without 3D, as content
    /// operators for a form of the given size: a quiet panel with the model
    /// name and how to activate the model, centred, in the body font (/F1).
    std::string PanelContent(float width, float height);
    /// The content of the poster's form: the picture /Im1 filling the area and,
    /// on a light box at its bottom edge, one small line in /F1 saying how to
    /// activate the model (left out where it cannot fit).
    std::string PosterContent(float width, float height);
    /// The annotation's normal appearance as the poster of the model, drawn
    /// from the default view; false, with nothing changed, when there is none
    /// (the model cannot be read or is too large to draw).
    bool SetPosterAppearance(HPDF_Annotation annot, float width, float height);

    // Page overlays.
    void DrawText(HPDF_Page page, float x, float y, const char* text);
    void DrawLine(HPDF_Page page, float x, float y, int length);
    void DrawVerticalLine(HPDF_Page page, float x, float y, int length);
    void DrawGradientRect(HPDF_Page page, zqColor bottom, zqColor top, int x, int y, int width, int height);
    float GetTextWidth(const std::string& text, HPDF_Font font, int size);
    float GetFontHeight(HPDF_Font font, int size);
    std::string GetLongerStr(std::vector<std::string> strings);
    void DrawLegend(HPDF_Page page, std::vector<zqColor>* colors, std::vector<std::string>* labels);
    void DrawFrameInfo(HPDF_Page page, float x, std::vector<std::string>& lines);
    void DrawQuorvixInfo(HPDF_Page page, const std::string& modelName);

    float m_fFooterTop = 0.0f;
    HPDF_Font m_pFont = nullptr;
    std::vector<HPDF_Page> m_vPages;
    HPDF_Doc m_pPdf = nullptr;
    HPDF_Page m_pPage = nullptr;
    HPDF_U3D m_pU3D = nullptr;
    HPDF_Rect m_rc3DArea{};
    HPDF_Dict m_pView = nullptr;
    HPDF_Dict m_pDefaultView = nullptr; // the view the 3D annotation opens with
    std::string m_sModelPath;           // the U3D file AddU3D loaded, for the poster
    float m_fPageHeight = 700.0f;
    float m_fPageWidth = 1100.0f;
    float m_fMargin = 10.0f;
    float m_fLegendBoxWidth = 30.0f;
    float m_fLegendRowHeight = 30.0f;
    float m_fLegendTickLength = 10.0f;
    float m_fTopGap = 50.0f;
    float m_fBottomGap = 30.0f;
    float m_fLegendX = 10.0f;
    std::vector<std::vector<float>> m_vLegendColors;
    std::vector<std::vector<std::string>> m_vLegendLabels;
    std::vector<std::vector<std::string>> m_vResultInfo;
    std::vector<std::vector<std::string>> m_vFrameInfo;
    std::string m_sModelName;
    std::string m_sFontName;
    int m_nFontSize = 0;

private:
    /// The base-14 font `name` for code-page-1252 text.
    HPDF_Font LoadFont(const std::string& name);
    /// Title, Creator and the dates of the document information.
    void SetDocumentInfo();
    /// The lowest the 3D area's bottom may be above `rows` frame rows.
    float FrameRowsTop(std::size_t rows, float fontHeight) const;
    /// Places the 3D area between the legends, the top gap and the frame rows,
    /// leaving out the frame rows that would make it lower than half the
    /// height between the footer and the top gap.
    void LayOut3DArea(float fontHeight);
    void DrawLegends();
    void DrawFrameBlocks();
};
