// parameterised.h: terminfo's language of parameterised strings (cursor addresses, colours,
// counts), expanded by portable code the same way on every machine: terminfo's own tparm on
// POSIX gives the same bytes (the terminfo test proves it over every installed description),
// and the machines without terminfo (Windows, the browser) need no interpreter of their own.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace platform {

// The most parameters a string can name (%p1 to %p9).
inline constexpr size_t kMostParameters = 9;

// Expands `cap` with `params` (those beyond them count as 0) by terminfo's rules, as ncurses'
// tparm does: %% %c %s, %d %o %x %X with printf's flags, width and precision, %p1..%p9,
// variables %P and %g, constants %'c' and %{n}, %l, arithmetic, bit and logical operators,
// %i, and the conditional %? %t %e %; with else-if. A string without any %p takes its
// parameters from the stack as the old termcap strings do. Parameters are numbers only.
std::string ExpandParameterised(std::string_view cap, std::span<const int> params);
// Expands a string of the description with up to two parameters; empty when `cap` is empty.
std::string Expand(const std::string& cap, int p1, int p2 = 0);

}  // namespace platform
