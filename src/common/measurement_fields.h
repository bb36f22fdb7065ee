// SPDX-License-Identifier: GPL-3.0-or-later
// The thirteen fields of a measurement data file, described once: how the
// dBase file declares each, the grid column that shows it and the record
// member it stores. The table definitions, the grid columns and the append of
// a measurement are derived from this list; code that needs one field names
// it by its record member.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/measurement_record.h"

namespace ionlog {

struct MeasurementField {
  std::string_view name;  // the dBase field name
  char type;              // the dBase field letter: 'N' number, 'C' text
  int width;              // bytes in the record
  int decimals;
  std::string_view grid_title;  // UTF-8
  int grid_width;               // pixels, until the operator drags the column
  int grid_column;              // 0-based place of the column in the initial grid
  bool editable;                // the operator writes it in the grid
  // The record member stored in the field, a number or a text. Neither for
  // the row number, which the table assigns when the row is stored.
  int MeasurementRecord::*number;
  std::string MeasurementRecord::*text;

  constexpr bool IsRowNumber() const { return number == nullptr && text == nullptr; }
};

// In the order of the fields in a new data file.
inline constexpr std::array<MeasurementField, 13> kMeasurementFields = {{
    {"N", 'N', 5, 0, "№ п/п", 30, 0, false, nullptr, nullptr},
    {"NDEV", 'N', 5, 0, "№ Прибора", 60, 1, false, &MeasurementRecord::ndev, nullptr},
    {"MODE", 'N', 5, 0, "№ режима измерения", 75, 2, false, &MeasurementRecord::mode, nullptr},
    {"CHAN", 'N', 5, 0, "Канал", 45, 3, false, &MeasurementRecord::chan, nullptr},
    {"UNIT", 'C', 25, 0, "Размер- ность", 80, 6, false, nullptr, &MeasurementRecord::unit},
    {"ION", 'C', 25, 0, "Ион", 80, 4, false, nullptr, &MeasurementRecord::ion},
    {"VALUE", 'C', 25, 0, "Результат измерения", 80, 5, false, nullptr, &MeasurementRecord::value},
    {"T", 'C', 25, 0, "Темпе- ратура", 60, 7, false, nullptr, &MeasurementRecord::t},
    {"DEV_TIME", 'C', 8, 0, "Время_", 55, 8, false, nullptr, &MeasurementRecord::dev_time},
    {"DEV_DATE", 'C', 8, 0, "Дата_", 55, 9, false, nullptr, &MeasurementRecord::dev_date},
    {"TIME", 'C', 8, 0, "Время", 55, 10, false, nullptr, &MeasurementRecord::time},
    {"DATE", 'C', 8, 0, "Дата", 55, 11, false, nullptr, &MeasurementRecord::date},
    {"NOTE", 'C', 255, 0, "Пояснения", 250, 12, true, nullptr, &MeasurementRecord::note},
}};

// The place in kMeasurementFields of the row number N, and of the field that
// stores a record member.
constexpr std::size_t RowNumberFieldIndex() {
  std::size_t i = 0;
  while (!kMeasurementFields[i].IsRowNumber()) ++i;
  return i;
}
constexpr std::size_t MeasurementFieldIndex(int MeasurementRecord::*member) {
  std::size_t i = 0;
  while (kMeasurementFields[i].number != member) ++i;
  return i;
}
constexpr std::size_t MeasurementFieldIndex(std::string MeasurementRecord::*member) {
  std::size_t i = 0;
  while (kMeasurementFields[i].text != member) ++i;
  return i;
}

// The dBase name of the row number's field and of a record member's field.
constexpr std::string_view RowNumberFieldName() {
  return kMeasurementFields[RowNumberFieldIndex()].name;
}
template <typename Member>
constexpr std::string_view MeasurementFieldName(Member MeasurementRecord::*member) {
  return kMeasurementFields[MeasurementFieldIndex(member)].name;
}

}  // namespace ionlog
