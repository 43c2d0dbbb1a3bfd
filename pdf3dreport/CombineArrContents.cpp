/*
 * Turns a list of entries into table rows of n entries joined by four blanks, setting one end
 * entry apart on a row of its own.
 */
#include "CombineArrContents.h"

namespace {
std::string JoinRow(const std::vector<std::string>& entries, size_t first, size_t count)
{
    std::string row;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            row += "    ";
        row += entries[first + i];
    }
    return row;
}
} // namespace

void CombineArrContents(const std::vector<std::string>& entries, std::vector<std::string>& rows, int n,
                        bool lastAlone)
{
    if (entries.empty() || n < 1)
        return;
    const size_t perRow = static_cast<size_t>(n);
    // One entry is set apart, so only the others fill rows; for 6 entries and n 4 that gives
    // others 5, fullRows 1, rest 1.
    const size_t others = entries.size() - 1;
    const size_t fullRows = others / perRow;
    const size_t rest = others % perRow;

    // Entries besides the lone one start after it when it leads.
    const size_t start = lastAlone ? 0 : 1;
    if (!lastAlone)
        rows.push_back(entries.front());
    for (size_t i = 0; i < fullRows; ++i)
        rows.push_back(JoinRow(entries, start + i * perRow, perRow));
    // The leftover entries make a shorter row.
    if (rest > 0)
        rows.push_back(JoinRow(entries, start + fullRows * perRow, rest));
    if (lastAlone)
        rows.push_back(entries.back());
}
