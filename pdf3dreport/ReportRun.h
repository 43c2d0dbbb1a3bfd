#pragma once

#include <memory>
#include <string>

#include "ReportParams.h"
#include "zqPdfEditor.h"

/// Exit statuses the host relies on: 1 means the report run went through (even
/// when libharu reported errors), 0 that it could not start.
inline constexpr int kStatusReportRun = 1;
inline constexpr int kStatusNotStarted = 0;

/// The whole pdf3dreport run: U3D file, parameter file, output PDF and profile
/// directory by position. Returns 1 after a report run (whatever libharu
/// reported), 0 for fewer than four arguments or an unreadable parameter file.
int RunReport(int argc, char** argv);

/// The composer with the document begun from the parameters: font, page,
/// model, legends, result lines and frame rows; the views and the write remain.
std::unique_ptr<zqPdfEditor> StartReport(const ReportParams& params, const std::wstring& u3dPath);
