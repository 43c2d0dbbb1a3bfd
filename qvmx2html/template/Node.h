#pragma once

#include "Dictionary.h"
#include "Fragment.h"

#include <memory>
#include <string>
#include <vector>

namespace QV::Template {

class Block;

/// A fragment that holds fragments and values; its properties see only its own values.
class Node : public Fragment, public Dictionary {
public:
    /// Renders the fragments in order with this node's own values; `dictionary` is ignored.
    void render(Output& output, const Dictionary& dictionary) const override;
    std::unique_ptr<Fragment> copy() const override;

    /// The first direct child block named `name`; throws the int 0 when there is none.
    Block& block(const std::string& name);
    const Block& block(const std::string& name) const;

    /// Appends a fragment in document order and returns it; throws std::invalid_argument for null.
    Fragment& append(std::unique_ptr<Fragment> fragment);
    const std::vector<std::unique_ptr<Fragment>>& fragments() const noexcept { return fragments_; }

protected:
    void renderFragments(Output& output) const;
    void copyContentTo(Node& target) const;
    void clearFragments() noexcept { fragments_.clear(); }

private:
    std::vector<std::unique_ptr<Fragment>> fragments_;
};

} // namespace QV::Template
