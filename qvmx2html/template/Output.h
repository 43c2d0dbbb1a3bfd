#pragma once

#include <cstddef>
#include <string>

namespace QV::Template {

/// Sink for rendered text.
class Output {
public:
    virtual ~Output() = default;
    /// Sends one piece of rendered text; every byte counts, NULs included.
    virtual void print(const std::string& text) = 0;
    /// Sends `size` bytes at `data` as one piece, for text that is not held in a string (a
    /// value produced while rendering). Sinks that can take the bytes where they lie override
    /// it; by default they go through print as a string.
    virtual void write(const char* data, std::size_t size) { print(std::string(data, size)); }
};

} // namespace QV::Template
