/*
 * A block renders like a node while it is not repeated, and renders nothing while disabled. After
 * repeat it renders only its copies, each with that copy's own values.
 */
#include "Block.h"

#include <stdexcept>
#include <utility>

namespace QV::Template {

Block::Block(std::string name) : name_(std::move(name)) {}

void Block::repeat(std::size_t count)
{
    repeated = true;
    // Earlier copies are dropped first, so repeating twice leaves only the second count of copies.
    copies.clear();
    copies.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        copies.push_back(copyBlock());
}

Node& Block::operator[](std::size_t index)
{
    return *copies.at(index);
}

const Node& Block::operator[](std::size_t index) const
{
    return *copies.at(index);
}

void Block::render(Output& output, const Dictionary&) const
{
    if (!enabled)
        return;
    if (!repeated) {
        renderFragments(output);
        return;
    }
    // Each copy is a Block that is enabled and not repeated, so it renders its own fragments and
    // ignores the dictionary passed to it.
    for (const auto& block : copies)
        block->render(output, *block);
}

std::unique_ptr<Fragment> Block::copy() const
{
    return copyBlock();
}

std::unique_ptr<Block> Block::copyBlock() const
{
    // A new Block starts enabled, not repeated and without copies, so only content and values
    // carry over.
    auto block = std::make_unique<Block>(name_);
    copyContentTo(*block);
    return block;
}

bool Block::isBlockNamed(const std::string& name) const
{
    return name == name_;
}

} // namespace QV::Template
