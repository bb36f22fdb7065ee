// SPDX-License-Identifier: GPL-3.0-or-later
// The Save button's work: the table as an XML spreadsheet file, or as a
// compacted dBase copy that becomes the current data file.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "export/grid_column.h"
#include "files/data_file_controller.h"
#include "storage/measurement_table.h"

class QWidget;

namespace ionlog {

class TableJournal;

// The save dialog's settings, kept by the main window for the whole run and
// shared with File > New, so the last chosen name and filter entry carry over.
struct SaveDialogState {
  QStringList filters;   // Qt name filters, in entry order
  int filter_index = 2;  // 1-based entry; after OK the one the user chose
  QString folder;        // initial folder
  QString file_name;     // the last chosen path
};

// The entries of Save as; the entry chosen, not the typed extension, decides
// the form of the output. After the dBase copy and the XML spreadsheet, the
// numbers ready for analysis: an .xlsx workbook and a CSV file.
inline constexpr int kDbfFilterIndex = 1;
inline constexpr int kXlsFilterIndex = 2;
inline constexpr int kXlsxFilterIndex = 3;
inline constexpr int kCsvFilterIndex = 4;
// "DBF files (*.dbf)", "XSL files (*.xls)", "Excel workbook (*.xlsx)",
// "CSV, numbers for analysis (*.csv)"
QStringList SaveAsFilters();

// Shows a save dialog for state. On OK stores the chosen path (UTF-8) and
// filter entry in state and returns true; on cancel returns false.
using SaveDialogRunner = std::function<bool(QWidget* parent, SaveDialogState& state)>;

// The real dialog: "Save file as", no question before replacing a file, no
// default extension.
bool ShowSaveFileDialog(QWidget* parent, SaveDialogState& state);

// SaveGridClick's flow. Builds the spreadsheet text first (nothing to save:
// no dialog, returns) and moves the cursor to the first row, sets the filters
// and the initial folder (that of the file DB names when it exists, else the
// program's), shows the dialog (never offering the open data file's own name,
// which would be refused), and gives the chosen name the extension of the
// chosen entry. XLS entry: writes the text to the file, replacing it once
// complete (the current data file itself is refused before anything is
// written); the XLSX and CSV entries write the table's numbers the same way
// (the CSV with the locale's decimal separator). DBF entry: SaveTableCopy, so the copy becomes the current data file
// and DB. Failures propagate (the caller shows them): "Unable to create file
// "..."" with nothing written, or the table layer's error with the current data
// file open and unchanged. journal, when given, records the copy in the
// table's lab records. Returns the file written; empty when none was.
std::string SaveGridAs(QWidget* parent, const std::vector<GridColumn>& columns,
                       MeasurementTable& table, DataFileHost& host, SaveDialogState& dialog,
                       const SaveDialogRunner& show_dialog = ShowSaveFileDialog,
                       TableJournal* journal = nullptr);

}  // namespace ionlog
