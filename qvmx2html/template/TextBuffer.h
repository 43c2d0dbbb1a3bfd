#pragma once

#include <cstdlib>
#include <memory>
#include <string_view>

namespace QV::Template {

/// Releases a template text buffer that came from malloc.
struct FreeDeleter {
    void operator()(char* text) const noexcept { std::free(text); }
};

/// A NUL-terminated template text allocated with malloc; whoever holds it owns it.
using TextBuffer = std::unique_ptr<char, FreeDeleter>;

/// A malloc'ed, NUL-terminated copy of `text`. Throws std::bad_alloc when memory runs out.
TextBuffer makeTextBuffer(std::string_view text);

} // namespace QV::Template
