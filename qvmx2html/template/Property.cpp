#include "Property.h"

#include "Dictionary.h"
#include "Output.h"

#include <utility>

namespace QV::Template {

Property::Property(std::string name) : name_(std::move(name)) {}

void Property::render(Output& output, const Dictionary& dictionary) const
{
    // The value may be hundreds of megabytes: print it where it lies.
    static const std::string empty;
    const std::string* value = dictionary.lookup(name_);
    output.print(value ? *value : empty);
}

std::unique_ptr<Fragment> Property::copy() const
{
    return std::make_unique<Property>(name_);
}

} // namespace QV::Template
