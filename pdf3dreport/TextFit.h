#pragma once

#include <string>

/// `text` as it fits into `room` by `width` (a text's width in the units of
/// `room`): whole when it fits, else its longest prefix that fits with
/// `ellipsis` after it, blanks before the ellipsis dropped. One byte is one
/// character, as in the single-byte encodings of the report's fonts.
template <typename Width>
std::string CutWithEllipsis(const std::string& text, float room, Width width, const std::string& ellipsis)
{
    if (width(text) <= room)
        return text;
    std::string cut = text;
    while (!cut.empty() && width(cut + ellipsis) > room)
        cut.pop_back();
    while (!cut.empty() && cut.back() == ' ')
        cut.pop_back();
    return cut + ellipsis;
}
