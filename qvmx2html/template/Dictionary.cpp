/*
 * Holds each key's value in one of two lists: texts or producers. Every set removes the key from
 * the other list first, so a key lives in only one of them. Readers ask the producer list first
 * and fall back to the text list. Either way the search is a linear scan in insertion order.
 */
#include "Dictionary.h"

#include "Output.h"
#include "OutputString.h"

#include <algorithm>

namespace QV::Template {

namespace {

// Lengths first, then bytes: std::string's operator== does exactly that.
template <typename Entries>
auto* findEntry(Entries& entries, const std::string& key) noexcept
{
    for (auto& entry : entries)
        if (entry.first == key)
            return &entry;
    // A typed null gives both returns one deduced pointer type, const or not, matching the vector
    // passed in.
    return static_cast<decltype(&entries.front())>(nullptr);
}

} // namespace

std::string* Dictionary::slot(const std::string& key) noexcept
{
    auto* entry = findEntry(entries_, key);
    return entry ? &entry->second : nullptr;
}

const Producer* Dictionary::producer(const std::string& key) const noexcept
{
    const auto* entry = findEntry(producers_, key);
    return entry ? &entry->second : nullptr;
}

void Dictionary::dropProducer(const std::string& key)
{
    // When no producer was ever set, the erase pass is skipped.
    if (!producers_.empty())
        std::erase_if(producers_, [&key](const auto& entry) { return entry.first == key; });
}

void Dictionary::set(const std::string& key, const std::string& value)
{
    dropProducer(key);
    // Replacing in place keeps the entry where it was first inserted, so entries() order follows
    // first insertion.
    if (std::string* existing = slot(key))
        *existing = value;
    else
        entries_.emplace_back(key, value);
}

void Dictionary::set(const std::string& key, std::string&& value)
{
    dropProducer(key);
    if (std::string* existing = slot(key))
        *existing = std::move(value);
    else
        entries_.emplace_back(key, std::move(value));
}

void Dictionary::set(const std::string& key, Producer value)
{
    // Every text entry with this key is removed, so the text can no longer be found through lookup
    // or entries().
    std::erase_if(entries_, [&key](const Entry& entry) { return entry.first == key; });
    if (auto* entry = findEntry(producers_, key))
        entry->second = std::move(value);
    else
        producers_.emplace_back(key, std::move(value));
}

std::string Dictionary::find(const std::string& key) const
{
    if (const Producer* produce = producer(key)) {
        // The producer prints into a string sink, so each find produces the value anew.
        OutputString text;
        (*produce)(text);
        return text.take();
    }
    const std::string* value = lookup(key);
    return value ? *value : std::string();
}

const std::string* Dictionary::lookup(const std::string& key) const noexcept
{
    const auto* entry = findEntry(entries_, key);
    return entry ? &entry->second : nullptr;
}

void Dictionary::print(const std::string& key, Output& output) const
{
    // A producer prints straight to the caller's sink, so a large produced value is never gathered
    // in memory here.
    if (const Producer* produce = producer(key)) {
        (*produce)(output);
        return;
    }
    // A held value may be large: print it where it lies.
    static const std::string empty;
    const std::string* value = lookup(key);
    output.print(value ? *value : empty);
}

} // namespace QV::Template
