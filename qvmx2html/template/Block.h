#pragma once

#include "Node.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace QV::Template {

/// A named section that can be switched off or repeated.
class Block : public Node {
public:
    explicit Block(std::string name);

    void enable() noexcept { enabled = true; }
    void disable() noexcept { enabled = false; }
    /// Drops earlier copies and makes `count` fresh ones from the block's current content and
    /// values; from then on the block renders only its copies.
    void repeat(std::size_t count);
    /// The copy at `index`; throws std::out_of_range past the last copy.
    Node& operator[](std::size_t index);
    const Node& operator[](std::size_t index) const;

    void render(Output& output, const Dictionary& dictionary) const override;
    /// Content and values only: the copy is enabled, not repeated and has no copies.
    std::unique_ptr<Fragment> copy() const override;
    bool isBlockNamed(const std::string& name) const override;

    const std::string& name() const noexcept { return name_; }
    bool isEnabled() const noexcept { return enabled; }
    bool isRepeated() const noexcept { return repeated; }

protected:
    void clearCopies() noexcept { copies.clear(); }

private:
    std::unique_ptr<Block> copyBlock() const;

    std::string name_;
    bool enabled = true;
    bool repeated = false;
    std::vector<std::unique_ptr<Node>> copies;
};

} // namespace QV::Template
