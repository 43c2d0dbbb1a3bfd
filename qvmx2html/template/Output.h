#pragma once

#include <string>

namespace QV::Template {

/// Sink for rendered text.
class Output {
public:
    virtual ~Output() = default;
    /// Sends one piece of rendered text; every byte counts, NULs included.
    virtual void print(const std::string& text) = 0;
};

} // namespace QV::Template
