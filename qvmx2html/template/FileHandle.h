#pragma once

#include <cstdio>
#include <memory>

namespace QV::Template {

/// Closes a C stream when its handle goes.
struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

/// An open C stream, closed when the handle goes.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

} // namespace QV::Template
