// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/save_as.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <string>

#include "export/file_name.h"
#include "export/grid_scan.h"
#include "export/spreadsheet_file.h"
#include "export/spreadsheet_text.h"
#include "records/table_journal.h"
#include "storage/data_files.h"

namespace ionlog {

namespace {

// Where the dialog starts: beside the current data file, else beside the program.
QString InitialFolder(const DataFileHost& host) {
  const std::string db = host.SettingDb();
  if (!db.empty() && QFileInfo(QString::fromStdString(db)).isFile()) {
    // Keeps the trailing separator: "/data/run.dbf" gives "/data/". With no separator, npos + 1
    // wraps to 0 and the folder is empty.
    return QString::fromStdString(db.substr(0, db.find_last_of("/\\") + 1));
  }
  return QString::fromStdString(host.ProgramFolder());
}

}  // namespace

QStringList SaveAsFilters() {
  return {"DBF files (*.dbf)", "XSL files (*.xls)", "Excel workbook (*.xlsx)",
          "CSV, numbers for analysis (*.csv)"};
}

bool ShowSaveFileDialog(QWidget* parent, SaveDialogState& state) {
  QFileDialog dialog(parent, "Save file as", state.folder);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilters(state.filters);
  // The index is 1-based; one outside the list leaves the dialog's own preselected filter.
  if (state.filter_index >= 1 && state.filter_index <= state.filters.size()) {
    dialog.selectNameFilter(state.filters[state.filter_index - 1]);
  }
  if (!state.file_name.isEmpty()) dialog.selectFile(state.file_name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  state.file_name = dialog.selectedFiles().constFirst();
  // indexOf returns -1 for a filter that is not in the list, so the index becomes 0, which
  // SaveGridAs rejects.
  state.filter_index = int(state.filters.indexOf(dialog.selectedNameFilter())) + 1;
  return true;
}

std::string SaveGridAs(QWidget* parent, const std::vector<GridColumn>& columns,
                       MeasurementTable& table, DataFileHost& host, SaveDialogState& dialog,
                       const SaveDialogRunner& show_dialog, TableJournal* journal) {
  dialog.filters = SaveAsFilters();
  dialog.folder = InitialFolder(host);
  // Built before the dialog, so the file shows the table as it was at the click.
  // The flow ends on the first row, also when the build fails.
  SpreadsheetText text;
  try {
    text = BuildSpreadsheetText(columns, table);
  } catch (...) {
    // The guard keeps First from being called on a table without records; the error still reaches
    // the caller.
    if (HasRecords(table)) table.First();
    throw;
  }
  if (text.empty()) return {};
  table.First();
  if (!dialog.file_name.isEmpty() &&
      table.IsOpenFile(ToNarrowPath(dialog.file_name.toStdString()))) {
    dialog.file_name.clear();
  }
  if (!show_dialog(parent, dialog)) return {};

  const int entry = dialog.filter_index;
  static const char* const kExtensions[] = {".dbf", ".xls", ".xlsx", ".csv"};
  if (entry < kDbfFilterIndex || entry > kCsvFilterIndex) return {};
  // The entry picks the extension by its distance from the first one: entry 3 takes index 2, so
  // "run.dbf" becomes "run.xlsx".
  const std::string path = ReplaceExtension(ToNarrowPath(dialog.file_name.toStdString()),
                                            kExtensions[entry - kDbfFilterIndex]);
  // Remembered before writing, so the next dialog offers this name even when the write below
  // fails.
  dialog.file_name = QString::fromStdString(path);
  if (entry == kXlsxFilterIndex) {
    WriteXlsxFile(path, table);
  } else if (entry == kCsvFilterIndex) {
    WriteCsvFile(path, table, QLocale::system().decimalPoint().toStdString());
  } else if (entry == kDbfFilterIndex) {
    // The target is set only for the duration of the copy. Both the failure and the success path
    // clear it, so it does not linger in the journal after this save.
    if (journal) journal->SetSaveAsTarget(path);
    try {
      SaveTableCopy(table, host, path);
    } catch (...) {
      if (journal) journal->SetSaveAsTarget("");
      throw;
    }
    if (journal) journal->SetSaveAsTarget("");
  } else {
    // Only this entry uses the text built before the dialog; the XLSX and CSV writers are given
    // just the table.
    WriteSpreadsheetFile(path, text, table);
  }
  return path;
}

}  // namespace ionlog
