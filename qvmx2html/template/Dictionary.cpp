#include "Dictionary.h"

namespace QV::Template {

namespace {

// Lengths first, then bytes: std::string's operator== does exactly that.
template <typename Entries>
auto* findEntry(Entries& entries, const std::string& key) noexcept
{
    for (auto& entry : entries)
        if (entry.first == key)
            return &entry;
    return static_cast<decltype(&entries.front())>(nullptr);
}

} // namespace

std::string* Dictionary::slot(const std::string& key) noexcept
{
    auto* entry = findEntry(entries_, key);
    return entry ? &entry->second : nullptr;
}

void Dictionary::set(const std::string& key, const std::string& value)
{
    if (std::string* existing = slot(key))
        *existing = value;
    else
        entries_.emplace_back(key, value);
}

void Dictionary::set(const std::string& key, std::string&& value)
{
    if (std::string* existing = slot(key))
        *existing = std::move(value);
    else
        entries_.emplace_back(key, std::move(value));
}

std::string Dictionary::find(const std::string& key) const
{
    const std::string* value = lookup(key);
    return value ? *value : std::string();
}

const std::string* Dictionary::lookup(const std::string& key) const noexcept
{
    const auto* entry = findEntry(entries_, key);
    return entry ? &entry->second : nullptr;
}

} // namespace QV::Template
