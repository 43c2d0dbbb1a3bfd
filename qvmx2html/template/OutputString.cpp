/*
 * Appends every piece to one growing string, which take hands over.
 */
#include "OutputString.h"

#include <utility>

namespace QV::Template {

void OutputString::print(const std::string& text)
{
    buffer.append(text);
}

void OutputString::write(const char* data, std::size_t size)
{
    buffer.append(data, size);
}

void OutputString::reserve(std::size_t size)
{
    buffer.reserve(size);
}

std::string OutputString::take() noexcept
{
    std::string taken = std::move(buffer);
    // A moved-from string is only valid, not surely empty, so a fresh one makes the sink empty for
    // certain.
    buffer = std::string();
    return taken;
}

} // namespace QV::Template
