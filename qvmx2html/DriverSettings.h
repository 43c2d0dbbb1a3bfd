#pragma once

// Process-wide settings of one conversion run. Paths are held as wide strings with one byte
// per element (encodeString) and narrowed back (decodeString) where a file is opened.

#include <string>

/// Path of the page to write; set from the model path, or from a page-path argument.
extern std::wstring output_file;
/// File name of the template, looked up in the program's directory.
extern std::wstring sTemplateFileName;
/// Embed emscript.js in the page; cleared by "-nofeatureedge".
extern bool bFeatureEdgeRequire;
/// Keep the run log after a successful run; set by "-log".
extern bool bLog;
