#pragma once

/// Exit statuses the host relies on: 1 means a report was written at the output
/// path and the inputs deleted (libharu may still have reported errors); 0 that
/// no report was written, and nothing the host gave was deleted or replaced.
inline constexpr int kStatusReportRun = 1;
inline constexpr int kStatusNoReport = 0;

/// The whole pdf3dreport run: U3D file, parameter file, output PDF and profile
/// directory by position. Returns 1 after a report was written and the inputs
/// deleted, 0 for fewer than four arguments, a parameter file that cannot be
/// read, or a report that could not be written (the inputs then stay).
int RunReport(int argc, char** argv);
