// Fuzz entry for the report parameter file: the input is read as the file (through fmemopen),
// checked for the shape the reader promises, then begun as a report on the box model, composed
// and written to memory, as a run does with it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CLocaleScope.h"
#include "FuzzSupport.h"
#include "ReportParams.h"
#include "ReportStart.h"

namespace {

using qv_fuzz::require;

// One entry per block in every list, whole colours, fields within 1023 bytes, and (as the
// reader promises) memory within a small multiple of the file's size.
void checkShape(const ReportParams& params, std::size_t size)
{
    const std::size_t blocks = params.legendColors.size();
    require(params.legendLabels.size() == blocks && params.resultLines.size() == blocks &&
            params.frameRows.size() == blocks);
    require(params.modelName.size() < 1024 && params.fontName.size() < 1024);
    std::size_t held = blocks;
    for (std::size_t b = 0; b < blocks; ++b) {
        require(params.legendColors[b].size() % 3 == 0);
        held += params.legendColors[b].size();
        for (const auto* list : {&params.legendLabels[b], &params.resultLines[b], &params.frameRows[b]})
            for (const auto& text : *list) {
                require(list == &params.frameRows[b] || text.size() < 1024);
                held += 1 + text.size();
            }
    }
    require(held <= 16 * size + 64);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    ReportParams params;
    {
        auto file = qv_fuzz::openBytes(bytes);
        if (!file)
            return 0;
        CLocaleScope decimalPoint;
        params = ReadReportParams(file.get());
    }
    checkShape(params, size);

    auto editor = StartReport(params, qv_fuzz::boxModel());
    editor->ComposePage();
    // Errors are allowed here: an unknown font name stops libharu from writing at all.
    qv_fuzz::saveToMemoryAndFree(editor->m_pPdf);
    return 0;
}
