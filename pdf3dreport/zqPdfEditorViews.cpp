#include "zqPdfEditor.h"

#include <cstdio>

#include <hpdf_u3d.h>

#include "FileCloser.h"
#include "Hpdf3DEntries.h"
#include "RegularFile.h"
#include "ReportGlobals.h"
#include "ViewsFile.h"
#include "zkGlobals.h"

std::wstring g_sUsrProfileDir;

// The reader keeps no more views and label rows than libharu holds in one array.
static_assert(kMaxViewItems == HPDF_LIMIT_MAX_ARRAY);

namespace {

void AddSavedView(zqPdfEditor& editor, SavedView& saved, bool makeDefault)
{
    HPDF_Dict view = Hpdf3DEntries::Create3DView(editor.m_pU3D, saved.name.c_str());
    if (!view)
        return;
    editor.m_pView = view;
    // The numbers go through unchanged: the host's saved cameras follow
    // libharu's convention; only the entries libharu writes wrongly are mended.
    Hpdf3DEntries::SetCamera(view, saved.centre[0], saved.centre[1], saved.centre[2], saved.toCentre[0],
                             saved.toCentre[1], saved.toCentre[2], saved.radius, saved.roll);
    HPDF_3DView_SetPerspectiveProjection(view, 45);
    HPDF_3DView_SetBackgroundColor(view, 0.4f, 0.4f, 0.5f);
    HPDF_3DView_SetLighting(view, "CAD");
    editor.AttachLabels(saved.labels);
    HPDF_U3D_Add3DView(editor.m_pU3D, view);
    if (makeDefault) {
        HPDF_U3D_SetDefault3DView(editor.m_pU3D, saved.name.c_str());
        editor.m_pDefaultView = view;
    }
}

} // namespace

std::wstring ViewsFilePath()
{
    return g_sUsrProfileDir + L"/_zqt_pdf_views_temp_.txt";
}

int zqPdfEditor::AddViews()
{
    // Views live in the model's stream; when the model did not load there is
    // nothing to attach them to. Anything but a regular file (a named pipe
    // above all, which would never end) holds no views.
    if (m_pU3D && m_pPage) {
        std::vector<SavedView> views;
        {
            FilePtr file = OpenRegularStream(zkGlobals::decodeString1(ViewsFilePath(), kReportCodePage));
            views = ReadViewsFile(file.get());
        }
        AddSavedViews(views);
    }
    return 1;
}

void zqPdfEditor::AddSavedViews(std::vector<SavedView>& views)
{
    if (!m_pU3D || !m_pPage)
        return;
    // One view more than libharu holds would cost the whole document.
    for (std::size_t v = 0; v < views.size() && v < kMaxViewItems; ++v)
        AddSavedView(*this, views[v], v == 0);
}
