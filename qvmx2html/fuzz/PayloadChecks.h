/*
 * An in-memory model feeds writeDataBlock, and checkDataBlock compares the resulting script block
 * with the encoder's own text of the same bytes. InputModel serves the fuzz bytes through
 * ModelSource and requires every read to stay within them. startsWithNoCase spots markup openers
 * in any ASCII case inside the quoted string.
 */
#pragma once

// What both encoder fuzz entries check about the page's data block.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzRequire.h"
#include "OutputString.h"
#include "Payload.h"

namespace qv_fuzz {

inline bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view lower)
{
    // Callers pass at below text.size(), so the subtraction cannot wrap, and a match that would
    // run past the end is false.
    if (text.size() - at < lower.size())
        return false;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const char c = text[at + i];
        const char folded = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (folded != lower[i])
            return false;
    }
    return true;
}

/// The fuzz input as the model.
class InputModel : public ModelSource {
public:
    InputModel(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t size() const override { return size_; }
    void rewind() override { offset_ = 0; }
    void read(unsigned char* out, std::size_t length) override
    {
        require(offset_ + length <= size_);
        if (length > 0)
            std::memcpy(out, data_ + offset_, length);
        offset_ += length;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

/// The data block written from the model holds `chunk`, the encoder's text of the whole model,
/// as one quoted string with no markup-opening "<" left, and undoing "\x3C" gives it back.
inline void checkDataBlock(const std::uint8_t* data, std::size_t size, bool base64, const std::string& chunk)
{
    InputModel model(data, size);
    QV::Template::OutputString output;
    writeDataBlock(model, PayloadSettings{base64, 1, 20971520}, output);
    const std::string block = output.take();
    // An empty model must give an empty array, not an array holding an empty string.
    if (size == 0) {
        require(block == "<script> var data = [];</script>");
        return;
    }
    const std::string_view head = "<script> var data = [\"";
    const std::string_view tail = "\"];</script>";
    require(block.size() >= head.size() + tail.size());
    require(block.compare(0, head.size(), head) == 0);
    require(block.compare(block.size() - tail.size(), tail.size(), tail) == 0);
    const std::string_view body(block.data() + head.size(), block.size() - head.size() - tail.size());

    std::string value;
    // Each "\x3C" escape stands for one "<" and is skipped as four characters, while any other
    // backslash or any raw double quote fails the check.
    for (std::size_t i = 0; i < body.size(); ++i) {
        require(body[i] != '"');
        if (body[i] == '<')
            require(!startsWithNoCase(body, i, "</script") && !startsWithNoCase(body, i, "<script") &&
                    !startsWithNoCase(body, i, "<!--"));
        if (body[i] == '\\') {
            // substr clamps at the end of body, so a backslash among the last three characters
            // fails here instead of reading past the end.
            require(body.substr(i, 4) == "\\x3C");
            value.push_back('<');
            i += 3;
        } else {
            value.push_back(body[i]);
        }
    }
    require(value == chunk);
}

} // namespace qv_fuzz
