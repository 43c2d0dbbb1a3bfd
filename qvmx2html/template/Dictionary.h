#pragma once

#include <string>
#include <utility>
#include <vector>

namespace QV::Template {

/// Values by key, in insertion order, searched linearly. Keys compare byte for byte.
class Dictionary {
public:
    using Entry = std::pair<std::string, std::string>;

    /// Replaces the value of an existing key in place (the entry keeps its place), else appends.
    void set(const std::string& key, const std::string& value);
    /// Same, taking the value over without copying it (large values such as the page's data).
    void set(const std::string& key, std::string&& value);

    /// A copy of the value under `key`, or an empty string when there is none.
    std::string find(const std::string& key) const;
    /// The value under `key` without copying it, or nullptr when there is none.
    const std::string* lookup(const std::string& key) const noexcept;

    const std::vector<Entry>& entries() const noexcept { return entries_; }

private:
    std::string* slot(const std::string& key) noexcept;

    std::vector<Entry> entries_;
};

} // namespace QV::Template
