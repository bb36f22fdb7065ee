// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement data files: the fields of a new one, creating one and
// making it current, the dBase copy that becomes current, and storing a
// measurement. GUI thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/measurement_record.h"
#include "storage/measurement_table.h"
#include "storage/table_file.h"

namespace ionlog {

// The thirteen fields of MeasurementRecord as a new table gets them.
std::vector<FieldDef> MeasurementFieldDefinitions();

// A file name with every "/" and "\" made the system's folder separator.
std::string ToNarrowPath(std::string_view name);

// Creates a data file with the measurement fields at path (narrow encoding),
// at the level and language of the last file the table opened, and makes it
// current. CreateMode::kReplace replaces a file there; CreateMode::kNew leaves
// it untouched and returns false with no table open. On failure no table is
// open and whatever this call created or emptied is removed.
bool CreateDataFile(MeasurementTable& table, const std::string& path,
                    CreateMode mode = CreateMode::kReplace);
// Writes the live rows into a new dBase III file at path (narrow encoding),
// which then becomes the current data file; the former file is unchanged.
// Refuses the current data file itself before writing anything. When the
// copy fails, the current file stays open; an incomplete copy is removed.
void SaveCopyAsCurrent(MeasurementTable& table, const std::string& path);
// Stores a measurement as a new last row numbered one above the last row's N.
// Every field it needs is checked first: a file lacking one throws
// FieldNotFound and is not written.
void AppendMeasurement(MeasurementTable& table, const MeasurementRecord& record);

}  // namespace ionlog
