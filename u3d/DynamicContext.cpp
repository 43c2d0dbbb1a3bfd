/*
 * Keeps an adaptive frequency histogram: Add counts a symbol, and Find maps a cumulative value to
 * the symbol whose range holds it, with that range's start and width. Symbol 0 starts with count
 * 1, and Halve keeps it above zero. A few symbols live in a sorted list that is scanned linearly.
 * Past kListMax distinct symbols, the counts move to a Fenwick tree indexed by symbol, and
 * m_symbols then lists the present symbols in arrival order.
 */
#include "DynamicContext.h"

#include <algorithm>
#include <bit>

namespace u3d {

DynamicContext::DynamicContext()
    : m_symbols{0}
    , m_counts{1}
{
}

DynamicContext::Slot DynamicContext::Find(std::uint32_t cum) const
{
    if (!m_isTree) {
        std::uint32_t below = 0;
        for (std::size_t i = 0; i < m_symbols.size(); ++i) {
            // Example: with symbols 0, 1, 2 at counts 1, 3, 2 and cum 2, symbol 0 is skipped
            // (below becomes 1) and symbol 1 is returned with below 1 and count 3.
            if (cum < below + m_counts[i])
                return {m_symbols[i], below, m_counts[i]};
            below += m_counts[i];
        }
        return {m_symbols.back(), below - m_counts.back(), m_counts.back()}; // not reached: cum < total
    }
    // The longest prefix whose sum stays <= cum; the symbol after it holds cum.
    const auto capacity = static_cast<std::uint32_t>(m_treeCounts.size());
    std::uint32_t index = 0;
    std::uint32_t below = 0;
    // capacity is a power of two, so halving the step gives a binary descent. With counts 1 and 3
    // at symbols 0 and 1 and cum 2, index stops at 1 (prefix 1 ≤ 2, prefix 4 > 2), giving symbol
    // 1.
    for (std::uint32_t step = capacity; step != 0; step >>= 1) {
        const std::uint32_t next = index + step;
        if (next <= capacity && below + m_tree[next] <= cum) {
            index = next;
            below += m_tree[next];
        }
    }
    // min keeps the symbol inside the table if cum reaches the total.
    const std::uint32_t symbol = std::min(index, capacity - 1);
    return {symbol, below, m_treeCounts[symbol]};
}

void DynamicContext::Add(std::uint32_t symbol)
{
    if (symbol >= kSymbols)
        return;
    // Halving before the increment keeps m_total at most kLimit afterwards.
    if (m_total >= kLimit)
        Halve();
    ++m_total;
    if (m_isTree) {
        if (symbol >= m_treeCounts.size())
            GrowTree(symbol);
        // A zero count means the symbol never came or left in an earlier Halve, so it joins
        // m_symbols again.
        if (m_treeCounts[symbol]++ == 0)
            m_symbols.push_back(symbol);
        TreeAdd(symbol, 1);
        return;
    }
    const auto at = std::lower_bound(m_symbols.begin(), m_symbols.end(), symbol);
    const auto i = static_cast<std::size_t>(at - m_symbols.begin());
    if (at != m_symbols.end() && *at == symbol) {
        ++m_counts[i];
        return;
    }
    m_symbols.insert(at, symbol);
    m_counts.insert(m_counts.begin() + static_cast<std::ptrdiff_t>(i), 1);
    if (m_symbols.size() > kListMax)
        ToTree();
}

// Every count halved (the escape's kept above zero); symbols whose count reaches 0 leave.
void DynamicContext::Halve()
{
    m_total = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_symbols.size(); ++i) {
        const std::uint32_t symbol = m_symbols[i];
        const std::uint32_t old = m_isTree ? m_treeCounts[symbol] : m_counts[i];
        // Example: a count of 5 becomes 2, and the escape's 1 becomes 0 + 1 = 1.
        const std::uint32_t count = (old >> 1) + (symbol == 0 ? 1 : 0);
        if (m_isTree) {
            m_treeCounts[symbol] = static_cast<std::uint16_t>(count);
            TreeAdd(symbol, count - old); // wraps round to a decrease
        }
        // In tree mode a dropped symbol keeps a zero slot in m_treeCounts.
        if (count == 0)
            continue;
        m_symbols[kept] = symbol;
        if (!m_isTree)
            m_counts[kept] = count;
        m_total += count;
        ++kept;
    }
    m_symbols.resize(kept);
    if (!m_isTree)
        m_counts.resize(kept);
}

void DynamicContext::ToTree()
{
    m_isTree = true;
    // The list is sorted, so back() is the largest symbol; Find's descent needs the power-of-two
    // size.
    m_treeCounts.assign(std::max<std::uint32_t>(64, std::bit_ceil(m_symbols.back() + 1)), 0);
    for (std::size_t i = 0; i < m_symbols.size(); ++i)
        m_treeCounts[m_symbols[i]] = static_cast<std::uint16_t>(m_counts[i]);
    m_counts = {};
    RebuildTree();
}

void DynamicContext::GrowTree(std::uint32_t symbol)
{
    // The tree is rebuilt rather than patched, because the new upper nodes cover ranges that
    // include counts already stored.
    m_treeCounts.resize(std::bit_ceil(symbol + 1), 0);
    RebuildTree();
}

void DynamicContext::TreeAdd(std::uint32_t symbol, std::uint32_t amount)
{
    const auto capacity = static_cast<std::uint32_t>(m_treeCounts.size());
    // i & (~i + 1) is the lowest set bit of i; the tree is 1-based, hence symbol + 1.
    for (std::uint32_t i = symbol + 1; i <= capacity; i += i & (~i + 1))
        m_tree[i] += amount;
}

void DynamicContext::RebuildTree()
{
    const auto capacity = static_cast<std::uint32_t>(m_treeCounts.size());
    m_tree.assign(capacity + 1, 0);
    // Each node starts with its own count and is then added into its parent in ascending order,
    // which builds every range in one pass.
    for (std::uint32_t i = 1; i <= capacity; ++i)
        m_tree[i] += m_treeCounts[i - 1];
    for (std::uint32_t i = 1; i <= capacity; ++i) {
        const std::uint32_t parent = i + (i & (~i + 1));
        if (parent <= capacity)
            m_tree[parent] += m_tree[i];
    }
}

} // namespace u3d
