#include "ViewsFile.h"

#include <array>

#include "CLocaleScope.h"
#include "TokenReader.h"

namespace {

constexpr std::size_t kFieldsUsed = 8;

// A count reads as 0 when it cannot be read; false then.
bool ReadCount(std::FILE* file, int& count)
{
    count = 0;
    if (std::fscanf(file, "%d", &count) != 1)
        return false;
    if (count < 0)
        count = 0;
    return true;
}

bool ReadNumber(std::FILE* file, float& number)
{
    return std::fscanf(file, "%f", &number) == 1;
}

// False when the row could not be read whole: its field count (no fields then)
// or one of its fields (the row keeps those read before) is missing.
bool ReadLabelRow(std::FILE* file, std::vector<std::string>& row)
{
    int fields = 0;
    if (!ReadCount(file, fields))
        return false;
    for (int k = 0; k < fields; ++k) {
        std::string field;
        if (!ReadToken(file, field))
            return false;
        if (row.size() < kFieldsUsed)
            row.push_back(std::move(field));
    }
    return true;
}

// False when the view's name or camera cannot be read: such a view is dropped.
// Its labels are read as far as they go: an unreadable label count means no
// labels, and the rows end with the first one that cannot be read whole. The
// first `keptRows` rows are kept, the rest read past.
bool ReadView(std::FILE* file, SavedView& view, std::size_t keptRows)
{
    if (!ReadToken(file, view.name))
        return false;
    const std::array<float*, 8> numbers{&view.centre[0],   &view.centre[1],   &view.centre[2],
                                        &view.toCentre[0], &view.toCentre[1], &view.toCentre[2],
                                        &view.radius,      &view.roll};
    for (float* number : numbers)
        if (!ReadNumber(file, *number))
            return false;
    int labels = 0;
    if (!ReadCount(file, labels))
        return true;
    for (int i = 0; i < labels; ++i) {
        std::vector<std::string> row;
        const bool whole = ReadLabelRow(file, row);
        if (view.labels.size() < keptRows)
            view.labels.push_back(std::move(row));
        // Whatever stopped this row (the end of the file, or a token where a
        // count should be) would stop every later one in the same place.
        if (!whole)
            break;
    }
    return true;
}

} // namespace

std::vector<SavedView> ReadViewsFile(std::FILE* file)
{
    std::vector<SavedView> views;
    if (!file)
        return views;
    CLocaleScope cLocale;
    int count = 0;
    if (!ReadCount(file, count))
        return views;
    for (int v = 0; v < count; ++v) {
        const bool keep = views.size() < kMaxViewItems;
        SavedView view;
        if (!ReadView(file, view, keep ? kMaxViewItems : 0))
            break;
        if (keep)
            views.push_back(std::move(view));
    }
    return views;
}
