#pragma once

#include "TextBuffer.h"

namespace QV::Template {

/// Supplies the text of a template by name.
class Loader {
public:
    virtual ~Loader() = default;
    /// The whole text of the named template, NUL-terminated, in a malloc'ed buffer.
    virtual TextBuffer load(const char* name) = 0;
    virtual TextBuffer load(const wchar_t* name) = 0;
};

} // namespace QV::Template
