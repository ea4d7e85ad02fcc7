// The range algorithms the player uses that the web toolchain's libc++ 14 does not have yet
// (std::ranges::copy, fill, find, transform), for whole ranges as the player calls them.
// Included ahead of every source of the web build; with a newer libc++ it adds nothing.
#pragma once

#include <algorithm>
#include <iterator>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
namespace std::ranges {

template <class Range, class Out>
constexpr Out copy(Range&& r, Out out) {
    return std::copy(std::begin(r), std::end(r), out);
}

template <class Range, class T>
constexpr void fill(Range&& r, const T& value) {
    std::fill(std::begin(r), std::end(r), value);
}

template <class Range, class T>
constexpr auto find(Range&& r, const T& value) {
    return std::find(std::begin(r), std::end(r), value);
}

template <class Range, class Out, class Op>
constexpr Out transform(Range&& r, Out out, Op op) {
    return std::transform(std::begin(r), std::end(r), out, op);
}

}  // namespace std::ranges
#endif
