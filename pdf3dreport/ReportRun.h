#pragma once

/// Exit statuses the host relies on: 1 means the report run went through (even
/// when libharu reported errors), 0 that it could not start.
inline constexpr int kStatusReportRun = 1;
inline constexpr int kStatusNotStarted = 0;

/// The whole pdf3dreport run: U3D file, parameter file, output PDF and profile
/// directory by position. Returns 1 after a report run (whatever libharu
/// reported), 0 for fewer than four arguments or an unreadable parameter file.
int RunReport(int argc, char** argv);
