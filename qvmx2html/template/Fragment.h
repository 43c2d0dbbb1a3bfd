#pragma once

#include <memory>
#include <string>

namespace QV::Template {

class Dictionary;
class Output;

/// One element of a template tree.
class Fragment {
public:
    /// Prints the fragment; `dictionary` belongs to the node that holds it directly.
    virtual void render(Output& output, const Dictionary& dictionary) const = 0;
    virtual ~Fragment() = default;
    /// A new, independent fragment of the same class (deep for nodes).
    virtual std::unique_ptr<Fragment> copy() const = 0;
    /// True only for a block of that name.
    virtual bool isBlockNamed(const std::string& name) const;
};

} // namespace QV::Template
