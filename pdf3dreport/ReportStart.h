#pragma once

#include <memory>
#include <string>

#include "ReportParams.h"
#include "zqPdfEditor.h"

/// The composer with the document begun from the parameters, as a report run
/// begins it: model name, font, a 1100 x 700 page, the model, legends, result
/// lines and frame rows (only when there are any). The views and the write remain.
std::unique_ptr<zqPdfEditor> StartReport(const ReportParams& params, const std::wstring& u3dPath);
