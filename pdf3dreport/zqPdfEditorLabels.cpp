#include "zqPdfEditor.h"

#include <cstdlib>
#include <string>

#include "CLocaleScope.h"
#include "Hpdf3DEntries.h"

namespace {

// A token that is no number reads as 0, as strtod leaves it.
HPDF_Point3D ReadPoint(const std::vector<std::string>& row, std::size_t first)
{
    auto coordinate = [&](std::size_t i) { return static_cast<HPDF_REAL>(std::strtod(row[i].c_str(), nullptr)); };
    return HPDF_Point3D{coordinate(first), coordinate(first + 1), coordinate(first + 2)};
}

} // namespace

int zqPdfEditor::AttachLabels(const std::vector<std::vector<std::string>>& rows)
{
    if (!m_pView || !m_pPage)
        return 1;
    CLocaleScope cLocale;
    // One label more than libharu holds in a view would cost the whole document.
    std::size_t added = 0;
    for (std::size_t i = 0; i < rows.size() && added < kMaxViewItems; ++i) {
        const auto& row = rows[i];
        if (row.size() < 7)
            continue; // skipped rows still count in the names of the later ones
        HPDF_3DMeasure measure = Hpdf3DEntries::Create3DC3DMeasure(m_pPage, ReadPoint(row, 0), ReadPoint(row, 3));
        if (!measure)
            continue;
        HPDF_3DMeasure_SetName(measure, std::to_string(i).c_str());
        HPDF_3DMeasure_SetTextSize(measure, 10);
        HPDF_3DC3DMeasure_SetTextBoxSize(measure, 150, 100);
        const std::string text = row.size() == 7 ? row[6] : row[6] + " : " + row[7];
        Hpdf3DEntries::Set3DC3DMeasureText(measure, text);
        HPDF_3DMeasure_SetColor(measure, HPDF_RGBColor{1.0f, 1.0f, 0.204f});
        HPDF_3DView_Add3DC3DMeasure(m_pView, measure);
        ++added;
    }
    return 1;
}
