#pragma once

#include "Loader.h"

#include <optional>

namespace QV::Template {

/// Reads templates from files; a name is a path (relative ones from the working directory).
/// A file that cannot be read gives an empty text.
class LoaderFile : public Loader {
public:
    /// The whole text of the file at `name`, or nothing when it cannot be read as a regular
    /// file (absent, a folder, a device or pipe, a read error). Throws std::bad_alloc.
    static std::optional<TextBuffer> readFile(const char* name);

    TextBuffer load(const char* name) override;
    /// Opens the file whose name is `name` with each element narrowed to its low byte.
    TextBuffer load(const wchar_t* name) override;
};

} // namespace QV::Template
