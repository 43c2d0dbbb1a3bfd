#pragma once

#include <cwchar>
#include <locale>

/// Conversion facet for the run log's wide stream: each element goes out as its low byte and
/// each byte comes in as one element. The wide strings of this program carry one byte per
/// element, so this writes message bytes unchanged, where the default locale's conversion would
/// refuse bytes above 0x7F and leave the stream failed, dropping every later message.
class ByteCodecvt : public std::codecvt<wchar_t, char, std::mbstate_t> {
public:
    explicit ByteCodecvt(std::size_t refs = 0) : std::codecvt<wchar_t, char, std::mbstate_t>(refs) {}

protected:
    result do_out(state_type& state, const intern_type* from, const intern_type* fromEnd,
                  const intern_type*& fromNext, extern_type* to, extern_type* toEnd,
                  extern_type*& toNext) const override;
    result do_in(state_type& state, const extern_type* from, const extern_type* fromEnd,
                 const extern_type*& fromNext, intern_type* to, intern_type* toEnd,
                 intern_type*& toNext) const override;
    result do_unshift(state_type& state, extern_type* to, extern_type* toEnd,
                      extern_type*& toNext) const override;
    int do_encoding() const noexcept override { return 1; }
    bool do_always_noconv() const noexcept override { return false; }
    int do_length(state_type& state, const extern_type* from, const extern_type* end,
                  std::size_t max) const override;
    int do_max_length() const noexcept override { return 1; }
};
