#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace QV::Template {

class Output;

/// A value that is written while the template renders instead of being held: called with the
/// sink each time a property of its key renders, it prints the value there piece by piece.
using Producer = std::function<void(Output&)>;

/// Values by key, in insertion order, searched linearly. Keys compare byte for byte.
/// A key holds either a text or a producer.
class Dictionary {
public:
    using Entry = std::pair<std::string, std::string>;

    /// Replaces the value of an existing key in place (the entry keeps its place), else appends.
    void set(const std::string& key, const std::string& value);
    /// Same, taking the value over without copying it (large values such as the page's data).
    void set(const std::string& key, std::string&& value);
    /// Makes `key` a value produced while rendering; replaces a text held under it.
    void set(const std::string& key, Producer producer);

    /// A copy of the value under `key` (a produced one is produced into it), or an empty
    /// string when there is none.
    std::string find(const std::string& key) const;
    /// The text held under `key` without copying it, or nullptr when there is none (or the
    /// key's value is produced).
    const std::string* lookup(const std::string& key) const noexcept;
    /// Prints the value under `key` to `output`: the held text, or whatever its producer
    /// prints; an empty text when there is none.
    void print(const std::string& key, Output& output) const;

    /// The held texts, in insertion order.
    const std::vector<Entry>& entries() const noexcept { return entries_; }

private:
    std::string* slot(const std::string& key) noexcept;
    const Producer* producer(const std::string& key) const noexcept;
    void dropProducer(const std::string& key);

    std::vector<Entry> entries_;
    std::vector<std::pair<std::string, Producer>> producers_;
};

} // namespace QV::Template
