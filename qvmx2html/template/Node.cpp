/*
 * Renders a node's children in order, each with the node's own values. It deep-copies a node by
 * copying its values and asking each child for its copy. It finds direct child blocks by name.
 */
#include "Node.h"

#include "Block.h"

#include <stdexcept>
#include <utility>

namespace QV::Template {

void Node::render(Output& output, const Dictionary&) const
{
    renderFragments(output);
}

void Node::renderFragments(Output& output) const
{
    for (const auto& fragment : fragments_)
        if (fragment)
            fragment->render(output, *this);
}

std::unique_ptr<Fragment> Node::copy() const
{
    auto node = std::make_unique<Node>();
    copyContentTo(*node);
    return node;
}

void Node::copyContentTo(Node& target) const
{
    // Only the Dictionary base is assigned, producers included; fragments are appended after any
    // the target already holds.
    static_cast<Dictionary&>(target) = static_cast<const Dictionary&>(*this);
    target.fragments_.reserve(fragments_.size());
    for (const auto& fragment : fragments_)
        target.fragments_.push_back(fragment ? fragment->copy() : nullptr);
}

Block& Node::block(const std::string& name)
{
    // The const search is reused; casting constness away here is sound because *this is not const.
    return const_cast<Block&>(std::as_const(*this).block(name));
}

const Block& Node::block(const std::string& name) const
{
    for (const auto& fragment : fragments_)
        if (fragment && fragment->isBlockNamed(name))
            return static_cast<const Block&>(*fragment);
    throw 0; // callers catch the bare int, as they always have
}

Fragment& Node::append(std::unique_ptr<Fragment> fragment)
{
    if (!fragment)
        throw std::invalid_argument("a template node cannot hold an empty fragment");
    fragments_.push_back(std::move(fragment));
    return *fragments_.back();
}

} // namespace QV::Template
