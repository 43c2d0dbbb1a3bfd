#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace u3d {

/// An adaptive histogram over the symbols 0..0xFFFF (0 is the escape), as the arithmetic
/// decoder uses it. Few live symbols are kept in a short sorted list; once there are many,
/// a Fenwick tree over the whole symbol range keeps each lookup logarithmic.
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
    static constexpr std::size_t kListMax = 48;

    void Halve();
    void ToTree();
    void TreeAdd(std::uint32_t symbol, std::uint32_t amount);
    void RebuildTree();

    std::uint32_t m_total = 1;
    std::vector<std::uint32_t> m_symbols; // list form, ascending
    std::vector<std::uint32_t> m_counts;
    std::unique_ptr<std::uint16_t[]> m_treeCounts; // tree form
    std::unique_ptr<std::uint32_t[]> m_tree;       // 1-based Fenwick sums
};

} // namespace u3d
