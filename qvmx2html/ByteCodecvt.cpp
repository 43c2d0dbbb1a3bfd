/*
 * Maps wide elements and bytes one to one for the wide stream: do_out keeps each element's low
 * byte, do_in widens each byte through int8_t, and both convert as many as fit in the shorter of
 * the two ranges, report where they stopped, and return partial when input is left. With no shift
 * state, do_unshift writes nothing and do_length counts one byte per element up to max.
 */
#include "ByteCodecvt.h"

#include <algorithm>
#include <cstdint>

namespace {

// The facet's ranges always run forward, so their length is never negative.
template <typename T>
std::size_t rangeLength(const T* begin, const T* end)
{
    return static_cast<std::size_t>(end - begin);
}

} // namespace

ByteCodecvt::result ByteCodecvt::do_out(state_type&, const intern_type* from,
                                        const intern_type* fromEnd, const intern_type*& fromNext,
                                        extern_type* to, extern_type* toEnd,
                                        extern_type*& toNext) const
{
    const std::size_t n = std::min(rangeLength(from, fromEnd), rangeLength(to, toEnd));
    // Only the low 8 bits survive, so element 0x1E9 goes out as byte 0xE9.
    for (std::size_t i = 0; i < n; ++i)
        to[i] = static_cast<extern_type>(static_cast<std::uint32_t>(from[i]) & 0xFFu);
    fromNext = from + n;
    toNext = to + n;
    return fromNext == fromEnd ? ok : partial;
}

ByteCodecvt::result ByteCodecvt::do_in(state_type&, const extern_type* from,
                                       const extern_type* fromEnd, const extern_type*& fromNext,
                                       intern_type* to, intern_type* toEnd,
                                       intern_type*& toNext) const
{
    const std::size_t n = std::min(rangeLength(from, fromEnd), rangeLength(to, toEnd));
    // Byte 0xE9 becomes element -23, which do_out turns back into 0xE9.
    for (std::size_t i = 0; i < n; ++i)
        to[i] = static_cast<intern_type>(static_cast<std::int8_t>(from[i]));
    fromNext = from + n;
    toNext = to + n;
    return fromNext == fromEnd ? ok : partial;
}

ByteCodecvt::result ByteCodecvt::do_unshift(state_type&, extern_type* to, extern_type*,
                                            extern_type*& toNext) const
{
    // There is no shift sequence, so nothing is written and toNext stays at `to`.
    toNext = to;
    return noconv;
}

int ByteCodecvt::do_length(state_type&, const extern_type* from, const extern_type* end,
                           std::size_t max) const
{
    return static_cast<int>(std::min(rangeLength(from, end), max));
}
