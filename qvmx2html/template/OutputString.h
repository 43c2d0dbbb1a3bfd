#pragma once

#include "Output.h"

#include <cstddef>
#include <string>

namespace QV::Template {

/// Collects the rendered page in memory.
class OutputString : public Output {
public:
    void print(const std::string& text) override;
    void write(const char* data, std::size_t size) override;

    /// Makes room for `size` bytes up front, so that a large page is not moved while it grows.
    void reserve(std::size_t size);
    /// The text collected so far.
    const std::string& text() const noexcept { return buffer; }
    /// Hands the collected text over without copying it; the sink is empty afterwards.
    std::string take() noexcept;

private:
    std::string buffer;
};

/// Counts the bytes a render would print, without keeping them (to size an OutputString).
class OutputLength : public Output {
public:
    void print(const std::string& text) override { total += text.size(); }
    void write(const char*, std::size_t size) override { total += size; }
    std::size_t length() const noexcept { return total; }

private:
    std::size_t total = 0;
};

} // namespace QV::Template
