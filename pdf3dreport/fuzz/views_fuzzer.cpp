// Fuzz entry for the views file and its 3D labels: the input is read as the views file
// (through fmemopen), checked for the limits the reader promises, then its views and labels
// are added to a report on the box model, which is composed and must write to memory without
// a libharu error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "ReportStart.h"
#include "ViewsFile.h"

namespace {

using qv_fuzz::require;

// Names and fields within 1023 bytes, at most eight fields a row, memory within a small
// multiple of the file's size.
void checkLimits(const std::vector<SavedView>& views, std::size_t size)
{
    std::size_t held = 0;
    for (const auto& view : views) {
        require(view.name.size() < 1024);
        held += sizeof(SavedView) + view.name.size();
        for (const auto& row : view.labels) {
            require(row.size() <= 8);
            held += sizeof(row);
            for (const auto& field : row) {
                require(field.size() < 1024);
                held += sizeof(field) + field.size();
            }
        }
    }
    require(held <= 64 * size + 64);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<SavedView> views;
    {
        auto file = qv_fuzz::openBytes(bytes);
        if (!file)
            return 0;
        views = ReadViewsFile(file.get());
    }
    checkLimits(views, size);

    ReportParams params;
    params.modelName = "box";
    params.fontName = "Helvetica";
    auto editor = StartReport(params, qv_fuzz::boxModel());
    require(editor->m_pU3D != nullptr);
    editor->AddSavedViews(views);
    editor->ComposePage();
    // Whatever the views hold, the report is still written.
    require(qv_fuzz::saveToMemoryAndFree(editor->m_pPdf) == HPDF_OK);
    return 0;
}
