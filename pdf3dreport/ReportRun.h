#pragma once

/// The whole pdf3dreport run: U3D file, parameter file, output PDF and profile
/// directory by position. Returns 1 after a report run (whatever libharu
/// reported), 0 for fewer than four arguments or an unreadable parameter file.
int RunReport(int argc, char** argv);
