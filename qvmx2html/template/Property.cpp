/*
 * A tag fragment that renders by having the dictionary print the value under its name; a copy is
 * rebuilt from that name.
 */
#include "Property.h"

#include "Dictionary.h"
#include "Output.h"

#include <utility>

namespace QV::Template {

Property::Property(std::string name) : name_(std::move(name)) {}

void Property::render(Output& output, const Dictionary& dictionary) const
{
    dictionary.print(name_, output);
}

std::unique_ptr<Fragment> Property::copy() const
{
    return std::make_unique<Property>(name_);
}

} // namespace QV::Template
