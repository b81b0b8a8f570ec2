// line_entry.h: one line typed and edited key by key, split into fields and converted.
#pragma once

#include "console/failure.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Where one field of the line goes.
struct EntryTarget {
  enum class Kind { Whole32, Text } kind;
  int32_t* whole = nullptr;  // for Whole32
  std::string* text = nullptr;  // for Text
};

// Shows the prompt (with "? " when add_question_mark), takes a line, and stores one value per
// target; a line that does not convert is refused and asked again.
void PromptAndRead(std::string_view prompt, bool add_question_mark, std::span<const EntryTarget> targets,
                   CallerPlace caller = {});
