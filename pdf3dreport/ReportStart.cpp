/*
 * Fills a new composer in a fixed order: the font is set and the document created before page 1
 * receives anything.
 */
#include "ReportStart.h"

std::unique_ptr<zqPdfEditor> StartReport(const ReportParams& params, const std::wstring& u3dPath)
{
    auto editor = std::make_unique<zqPdfEditor>();
    editor->m_sModelName = params.modelName;
    editor->SetFont(params.fontName, static_cast<int>(params.fontSize));
    editor->CreatePdf();
    editor->AddPage(1100, 700);
    // Every later call names page 1, the only page added.
    editor->AddU3D(1, u3dPath);
    editor->AddLegendInfo(1, params.legendColors, params.legendLabels);
    editor->AddResultInfo(1, params.resultLines);
    if (!params.frameRows.empty())
        editor->AddFrameInfo(1, params.frameRows);
    return editor;
}
