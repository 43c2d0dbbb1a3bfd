#pragma once

#include <string>
#include <vector>

/// Lays entries out as table rows of n entries joined by four blanks, appended
/// to rows. With lastAlone the last entry stands alone on the final row;
/// without it the first entry stands alone on the first row. An empty entry
/// list or n below 1 adds nothing.
void CombineArrContents(const std::vector<std::string>& entries, std::vector<std::string>& rows, int n,
                        bool lastAlone);
