#pragma once

#include <cstdio>
#include <memory>

/// Closes a C stream when its owner goes; a null stream is never handed to it.
struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

/// An open C stream, closed when it goes out of scope.
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
