// shown_name.h: a name that comes from outside the tool (a path, an argument) as every text of
// ours shows it, so that no name can send a terminal a control sequence.
#pragma once

#include <string>
#include <string_view>

// `name` with its printable characters as they are (ASCII and well-formed UTF-8 from U+00A0
// on, so that "Données" reads as such) and every other byte as \xHH: the C0 controls, DEL,
// the C1 controls (as bytes, or in UTF-8 as U+0080..U+009F, which some terminals obey), and
// every byte that is no part of a well-formed UTF-8 character. A backslash stays one: it
// sends nothing, and Windows paths are full of them.
std::string ShownName(std::string_view name);
