#pragma once

#include <string>

/// Loads the template, sets "QVMX" (taking the data block over), "FEATUREEDGE" and
/// "ENCODING" on its root, renders it into memory, empties the large value and clears the
/// template. Returns the page text.
std::string renderPage(const std::string& templatePath, std::string&& dataBlock,
                       const std::string& featureEdge, const std::string& encodingBlock);
