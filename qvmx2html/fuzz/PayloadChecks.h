#pragma once

// What both encoder fuzz entries check about the page's data block.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzRequire.h"
#include "Payload.h"

namespace qv_fuzz {

inline bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view lower)
{
    if (text.size() - at < lower.size())
        return false;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const char c = text[at + i];
        const char folded = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (folded != lower[i])
            return false;
    }
    return true;
}

/// The data block holds the chunk as one quoted string with no markup-opening "<" left, and
/// undoing "\x3C" gives the chunk back.
inline void checkDataBlock(const std::string& chunk)
{
    std::vector<std::string> chunks{chunk};
    const std::string block = buildDataBlock(std::move(chunks));
    const std::string_view head = "<script> var data = [\"";
    const std::string_view tail = "\"];</script>";
    require(block.size() >= head.size() + tail.size());
    require(block.compare(0, head.size(), head) == 0);
    require(block.compare(block.size() - tail.size(), tail.size(), tail) == 0);
    const std::string_view body(block.data() + head.size(), block.size() - head.size() - tail.size());

    std::string value;
    for (std::size_t i = 0; i < body.size(); ++i) {
        require(body[i] != '"');
        if (body[i] == '<')
            require(!startsWithNoCase(body, i, "</script") && !startsWithNoCase(body, i, "<script") &&
                    !startsWithNoCase(body, i, "<!--"));
        if (body[i] == '\\') {
            require(body.substr(i, 4) == "\\x3C");
            value.push_back('<');
            i += 3;
        } else {
            value.push_back(body[i]);
        }
    }
    require(value == chunk);
}

} // namespace qv_fuzz
