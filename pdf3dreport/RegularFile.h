#pragma once

#include <string>

#include "FileCloser.h"
#include "UniqueFd.h"

/// Opens `path` for reading only when it names a regular file (through links).
/// A named pipe, a device or a folder is never waited on: the open does not
/// block, and such a file is refused with EISDIR (a folder) or EINVAL. On
/// failure the descriptor is invalid and `error` holds the errno value.
UniqueFd OpenRegularFile(const std::string& path, int& error);

/// The same as a C stream; null when the path names no regular file that opens.
FilePtr OpenRegularStream(const std::string& path);
