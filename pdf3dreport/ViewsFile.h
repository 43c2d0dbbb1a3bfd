#pragma once

#include <cstdio>
#include <string>
#include <vector>

/// One entry of the views file: a saved camera, in libharu's terms, and its labels.
struct SavedView
{
    std::string name;
    float centre[3] = {0, 0, 0};   ///< centre of orbit
    float toCentre[3] = {0, 0, 0}; ///< camera-to-centre vector, any length
    float radius = 0;              ///< orbit radius
    float roll = 0;                ///< degrees about the line of sight
    std::vector<std::vector<std::string>> labels; ///< label rows, in file order
};

/// Reads a views file token by token: the view count, then per view its name,
/// centre, camera-to-centre vector, radius, roll, label count and label rows
/// (field count, then the fields). Any whitespace separates tokens.
///
/// Reading stops at the end of the file or at a count or number that cannot be
/// read; the views read completely before that are returned. Names and fields
/// are cut at 1023 bytes, negative counts count as 0, and a row keeps at most
/// its first eight fields (nothing later is ever used), so memory stays within
/// a small multiple of the file's size.
std::vector<SavedView> ReadViewsFile(std::FILE* file);
