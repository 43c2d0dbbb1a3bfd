#pragma once

#include <string>

/// The user's profile directory, where AddViews finds the views file. Defined
/// beside AddViews; the run sets it once from its fourth argument.
extern std::wstring g_sUsrProfileDir;

/// The views file the host leaves in the profile directory.
std::wstring ViewsFilePath();
