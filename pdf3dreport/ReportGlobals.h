#pragma once

#include <string>

/// The user's profile directory, set once by the run from its fourth argument;
/// AddViews finds the views file there.
extern std::wstring g_sUsrProfileDir;
