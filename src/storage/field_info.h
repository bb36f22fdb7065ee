// SPDX-License-Identifier: GPL-3.0-or-later
// A field of an open dBase table as the engine found it in the file.
#pragma once

#include <string>

namespace ionlog {

// The kind of value a field has while the table is open.
enum class FieldKind { kText, kInt16, kInt32, kInt64, kFloat, kLogical, kDate, kOther };

struct FieldInfo {
  std::string name;  // upper case; a later duplicate gets "2", "3", ... appended
  char type = 'C';   // descriptor letter, upper case
  int width = 0;     // bytes in the record
  int decimals = 0;
  FieldKind kind = FieldKind::kText;
  int offset = 0;  // position of the first byte inside the record (the flag is byte 0)
};

// The kind a field of this letter, width and decimal count has.
FieldKind KindOfField(char type, int width, int decimals);

}  // namespace ionlog
