#pragma once

#include <cstdint>
#include <string>

namespace QV::Template {

enum TokenType : std::int32_t {
    TokenEnd = 0,
    TokenText = 1,
    TokenBlock = 2,
    TokenEndBlock = 3,
    TokenInclude = 4,
    TokenProperty = 5,
};

/// One piece of template text: a literal run (value verbatim) or a tag (value = its name).
struct Token {
    TokenType type = TokenEnd;
    std::string value;

    friend bool operator==(const Token&, const Token&) = default;
};

} // namespace QV::Template
