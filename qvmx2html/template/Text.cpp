/*
 * Literal text fragment: rendering prints the stored string and ignores the dictionary, and a copy
 * carries the same string.
 */
#include "Text.h"

#include "Output.h"

#include <utility>

namespace QV::Template {

Text::Text(std::string text) : text_(std::move(text)) {}

void Text::render(Output& output, const Dictionary&) const
{
    output.print(text_);
}

std::unique_ptr<Fragment> Text::copy() const
{
    return std::make_unique<Text>(text_);
}

} // namespace QV::Template
