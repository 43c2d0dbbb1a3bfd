#pragma once

// Shared by the report fuzz entries: reading the input as a file, the box model they compose
// on, and writing a document to memory instead of disk.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <hpdf.h>

#include "FileCloser.h"
#include "FuzzRequire.h"

namespace qv_fuzz {

/// The bytes as a read-only stream; `bytes` must outlive it.
inline FilePtr openBytes(std::string& bytes)
{
    return FilePtr(fmemopen(bytes.data(), bytes.size(), "r"));
}

/// The box model's path (QV_FUZZ_BOX_U3D, set by the build) as StartReport takes it.
inline std::wstring boxModel()
{
    const std::string path = QV_FUZZ_BOX_U3D;
    return {path.begin(), path.end()};
}

/// Writes the document as SavePdf would, but into libharu's memory stream, and frees it.
/// Returns libharu's status of the write.
inline HPDF_STATUS saveToMemoryAndFree(HPDF_Doc& pdf)
{
    if (!pdf)
        return HPDF_INVALID_DOCUMENT;
    const HPDF_STATUS status = HPDF_SaveToStream(pdf);
    HPDF_Free(pdf);
    pdf = nullptr;
    return status;
}

} // namespace qv_fuzz
