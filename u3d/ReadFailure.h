#pragma once

#include <cstdint>
#include <string>

namespace u3d {

/// Thrown inside the reader when a check fails; ReadScene turns it into a ReadError.
struct ReadFailure {
    std::string block;
    std::uint64_t offset = 0;
    std::string check;
};

/// How a block is named in errors: its type, and its name once that is known.
std::string BlockLabel(std::uint32_t type, const std::string& name);

} // namespace u3d
