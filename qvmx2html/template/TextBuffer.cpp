/*
 * Builds malloc'ed, NUL-terminated copies, so that the free-based deleter of TextBuffer can
 * release them.
 */
#include "TextBuffer.h"

#include <cstring>
#include <new>

namespace QV::Template {

TextBuffer makeTextBuffer(std::string_view text)
{
    TextBuffer buffer(static_cast<char*>(std::malloc(text.size() + 1)));
    if (!buffer)
        throw std::bad_alloc();
    // An empty view may have a null data pointer, and memcpy must not be given one.
    if (!text.empty())
        std::memcpy(buffer.get(), text.data(), text.size());
    buffer.get()[text.size()] = '\0';
    return buffer;
}

} // namespace QV::Template
