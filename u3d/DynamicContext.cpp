#include "DynamicContext.h"

#include <algorithm>

namespace u3d {

DynamicContext::DynamicContext()
    : m_symbols{0}
    , m_counts{1}
{
}

DynamicContext::Slot DynamicContext::Find(std::uint32_t cum) const
{
    if (!m_tree) {
        std::uint32_t below = 0;
        for (std::size_t i = 0; i < m_symbols.size(); ++i) {
            if (cum < below + m_counts[i])
                return {m_symbols[i], below, m_counts[i]};
            below += m_counts[i];
        }
        return {m_symbols.back(), below - m_counts.back(), m_counts.back()}; // not reached: cum < total
    }
    // Largest prefix whose sum stays <= cum; the symbol after it holds cum.
    std::uint32_t index = 0;
    std::uint32_t below = 0;
    for (std::uint32_t step = kSymbols; step != 0; step >>= 1) {
        const std::uint32_t next = index + step;
        if (next <= kSymbols && below + m_tree[next] <= cum) {
            index = next;
            below += m_tree[next];
        }
    }
    const std::uint32_t symbol = std::min(index, kSymbols - 1);
    return {symbol, below, m_treeCounts[symbol]};
}

void DynamicContext::Add(std::uint32_t symbol)
{
    if (symbol >= kSymbols)
        return;
    if (m_total >= kLimit)
        Halve();
    ++m_total;
    if (m_tree) {
        ++m_treeCounts[symbol];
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

void DynamicContext::Halve()
{
    m_total = 0;
    if (m_tree) {
        for (std::uint32_t s = 0; s < kSymbols; ++s) {
            m_treeCounts[s] = static_cast<std::uint16_t>(m_treeCounts[s] >> 1);
            m_total += m_treeCounts[s];
        }
        ++m_treeCounts[0];
        ++m_total;
        RebuildTree();
        return;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_symbols.size(); ++i) {
        const std::uint32_t count = (m_counts[i] >> 1) + (m_symbols[i] == 0 ? 1 : 0);
        if (count == 0)
            continue;
        m_symbols[kept] = m_symbols[i];
        m_counts[kept] = count;
        m_total += count;
        ++kept;
    }
    m_symbols.resize(kept);
    m_counts.resize(kept);
}

void DynamicContext::ToTree()
{
    m_treeCounts = std::make_unique<std::uint16_t[]>(kSymbols);
    m_tree = std::make_unique<std::uint32_t[]>(kSymbols + 1);
    for (std::size_t i = 0; i < m_symbols.size(); ++i)
        m_treeCounts[m_symbols[i]] = static_cast<std::uint16_t>(m_counts[i]);
    m_symbols = {};
    m_counts = {};
    RebuildTree();
}

void DynamicContext::TreeAdd(std::uint32_t symbol, std::uint32_t amount)
{
    for (std::uint32_t i = symbol + 1; i <= kSymbols; i += i & (~i + 1))
        m_tree[i] += amount;
}

void DynamicContext::RebuildTree()
{
    for (std::uint32_t i = 1; i <= kSymbols; ++i)
        m_tree[i] = m_treeCounts[i - 1];
    for (std::uint32_t i = 1; i <= kSymbols; ++i) {
        const std::uint32_t parent = i + (i & (~i + 1));
        if (parent <= kSymbols)
            m_tree[parent] += m_tree[i];
    }
}

} // namespace u3d
