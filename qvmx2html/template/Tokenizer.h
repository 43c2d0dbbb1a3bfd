#pragma once

#include "TextBuffer.h"
#include "Token.h"

#include <cstdint>

namespace QV::Template {

/// Splits one template text into literal runs and the four tags
/// ("{% block NAME %}", "{% endblock %}", "{% include NAME %}", "{{ NAME }}").
/// Anything not in exactly one of those forms is literal text; there is no error path.
class Tokenizer {
public:
    /// Takes the buffer over; scanning stops at its first NUL.
    explicit Tokenizer(TextBuffer text);
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    /// The next token; TokenEnd (empty value) at the end and on every later call.
    /// Never yields an empty text token, nor two text tokens in a row.
    Token next();

private:
    TextBuffer text;
    std::int64_t length = 0;
    std::int64_t position = 0;
    Token pendingToken;
    bool hasPending = false; ///< the next call returns pendingToken
};

} // namespace QV::Template
