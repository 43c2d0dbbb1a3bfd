#pragma once

#include <cstddef>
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

/// The most views, and label rows in one view, that a report can hold: libharu
/// keeps at most 32,767 items in one array and refuses the whole document for
/// one more.
inline constexpr std::size_t kMaxViewItems = 32767;

/// Reads a views file token by token: the view count, then per view its name,
/// centre, camera-to-centre vector, radius, roll, label count and label rows
/// (field count, then the fields). Any whitespace separates tokens.
///
/// A view whose name or camera cannot be read (the file ends, or a number is
/// no number) is dropped, and reading stops there. A label count that cannot
/// be read means no labels, a field count no fields; the rows of a view end
/// with the first one that cannot be read whole, which keeps the fields read
/// before. Names and fields are cut at 1023 bytes, negative counts count as 0,
/// and a row keeps at most its first eight fields (nothing later is ever used),
/// so memory stays within a small multiple of the file's size. Only the first
/// kMaxViewItems views, and label rows of a view, are kept; the later ones are
/// read past, so memory follows what is kept, whatever the file's counts.
std::vector<SavedView> ReadViewsFile(std::FILE* file);
