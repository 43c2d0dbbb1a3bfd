#include "zqPdfEditor.h"

#include <array>
#include <cstdio>
#include <memory>

#include <hpdf_u3d.h>

#include "CLocaleScope.h"
#include "Hpdf3DEntries.h"
#include "ReportGlobals.h"
#include "ViewsFile.h"
#include "zkGlobals.h"

namespace {

constexpr int kCodePage = 1252;
constexpr std::size_t kFieldsUsed = 8;

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Counts and numbers either read or end the reading: a token that is no
// number would stop every later read in the same place.
bool ReadCount(std::FILE* file, int& count)
{
    count = 0;
    if (std::fscanf(file, "%d", &count) != 1)
        return false;
    if (count < 0)
        count = 0;
    return true;
}

bool ReadNumber(std::FILE* file, float& number)
{
    return std::fscanf(file, "%f", &number) == 1;
}

bool ReadToken(std::FILE* file, std::string& token)
{
    char buffer[1024];
    // A longer token is cut at 1023 bytes and its rest skipped, so that the
    // rest does not become the next item.
    if (std::fscanf(file, "%1023s%*[^ \t\n\v\f\r]", buffer) != 1)
        return false;
    token.assign(buffer);
    return true;
}

bool ReadLabelRow(std::FILE* file, std::vector<std::string>& row)
{
    int fields = 0;
    if (!ReadCount(file, fields))
        return false;
    for (int k = 0; k < fields; ++k) {
        std::string field;
        if (!ReadToken(file, field))
            return false;
        if (row.size() < kFieldsUsed)
            row.push_back(std::move(field));
    }
    return true;
}

bool ReadView(std::FILE* file, SavedView& view)
{
    if (!ReadToken(file, view.name))
        return false;
    const std::array<float*, 8> numbers{&view.centre[0],   &view.centre[1],   &view.centre[2],
                                        &view.toCentre[0], &view.toCentre[1], &view.toCentre[2],
                                        &view.radius,      &view.roll};
    for (float* number : numbers)
        if (!ReadNumber(file, *number))
            return false;
    int labels = 0;
    if (!ReadCount(file, labels))
        return false;
    for (int i = 0; i < labels; ++i) {
        std::vector<std::string> row;
        if (!ReadLabelRow(file, row))
            return false;
        view.labels.push_back(std::move(row));
    }
    return true;
}

void AddSavedView(zqPdfEditor& editor, SavedView& saved, bool makeDefault)
{
    HPDF_Dict view = HPDF_Create3DView(static_cast<HPDF_Dict>(editor.m_pU3D)->mmgr, saved.name.c_str());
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
    if (makeDefault)
        HPDF_U3D_SetDefault3DView(editor.m_pU3D, saved.name.c_str());
}

} // namespace

std::vector<SavedView> ReadViewsFile(std::FILE* file)
{
    std::vector<SavedView> views;
    if (!file)
        return views;
    CLocaleScope cLocale;
    int count = 0;
    if (!ReadCount(file, count))
        return views;
    for (int v = 0; v < count; ++v) {
        SavedView view;
        if (!ReadView(file, view))
            break;
        views.push_back(std::move(view));
    }
    return views;
}

int zqPdfEditor::AddViews()
{
    const std::wstring path = g_sUsrProfileDir + L"/_zqt_pdf_views_temp_.txt";
    // Views live in the model's stream; when the model did not load there is
    // nothing to attach them to, but the file is consumed all the same.
    if (m_pU3D && m_pPage) {
        std::vector<SavedView> views;
        {
            std::unique_ptr<std::FILE, FileCloser> file(std::fopen(zkGlobals::decodeString1(path, kCodePage).c_str(), "r"));
            views = ReadViewsFile(file.get());
        }
        AddSavedViews(views);
    }
    zkGlobals::RemoveFile(path);
    return 1;
}

void zqPdfEditor::AddSavedViews(std::vector<SavedView>& views)
{
    if (!m_pU3D || !m_pPage)
        return;
    for (std::size_t v = 0; v < views.size(); ++v)
        AddSavedView(*this, views[v], v == 0);
}
