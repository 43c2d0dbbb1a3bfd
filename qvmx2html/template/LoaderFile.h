#pragma once

#include "Loader.h"

namespace QV::Template {

/// Reads templates from files; a name is a path (relative ones from the working directory).
/// A file that cannot be read gives an empty text.
class LoaderFile : public Loader {
public:
    TextBuffer load(const char* name) override;
    /// Opens the file whose name is `name` with each element narrowed to its low byte.
    TextBuffer load(const wchar_t* name) override;
};

} // namespace QV::Template
