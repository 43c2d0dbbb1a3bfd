/*
 * Defines the run settings with their defaults: log off, emscript.js embedded.
 */
#include "DriverSettings.h"

std::wstring output_file;
std::wstring sTemplateFileName = L"template_1_0.html";
bool bFeatureEdgeRequire = true;
bool bLog = false;
