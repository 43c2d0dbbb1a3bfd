#pragma once

#include <cstdint>
#include <vector>

namespace u3d {

/// An adaptive histogram over the symbols 0..0xFFFF (0 is the escape), as the arithmetic
/// decoder uses it. Few live symbols are kept in a short sorted list; once there are many,
/// a Fenwick tree over the symbols up to the largest one seen keeps each lookup logarithmic
/// and small enough to stay in cache.
class DynamicContext {
public:
    struct Slot {
        std::uint32_t symbol;
        std::uint32_t below; // sum of the counts of the smaller symbols
        std::uint32_t count;
    };

    DynamicContext();
    std::uint32_t Total() const { return m_total; }
    /// The symbol whose cumulative interval holds `cum` (which must be < Total()).
    Slot Find(std::uint32_t cum) const;
    /// Counts one more `symbol`, halving the histogram first when it is full.
    void Add(std::uint32_t symbol);

private:
    static constexpr std::uint32_t kSymbols = 0x10000;
    static constexpr std::uint32_t kLimit = 0x1FFF;
    static constexpr std::size_t kListMax = 32;

    void Halve();
    void ToTree();
    void TreeAdd(std::uint32_t symbol, std::uint32_t amount);
    void GrowTree(std::uint32_t symbol);
    void RebuildTree();

    std::uint32_t m_total = 1;
    bool m_isTree = false;
    std::vector<std::uint32_t> m_symbols; // list form: ascending; tree form: the live ones
    std::vector<std::uint32_t> m_counts;  // list form
    std::vector<std::uint16_t> m_treeCounts; // tree form, per symbol below the capacity
    std::vector<std::uint32_t> m_tree;       // 1-based Fenwick sums, capacity + 1
};

} // namespace u3d
