/*
 * Declares the fragment that the loader builds for each literal run; it renders the same text
 * whatever values are set.
 */
#pragma once

#include "Fragment.h"

#include <string>

namespace QV::Template {

/// Literal template text.
class Text : public Fragment {
public:
    explicit Text(std::string text);

    void render(Output& output, const Dictionary& dictionary) const override;
    std::unique_ptr<Fragment> copy() const override;

    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

} // namespace QV::Template
