// SPDX-License-Identifier: GPL-3.0-or-later
// The open data file as a table: a cursor over the rows not marked deleted,
// field access by name or position, row edits, typed change notices for the
// view, and suspendable view updates. Used on the GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "storage/field_info.h"
#include "storage/open_mode.h"
#include "storage/table_error.h"

namespace ionlog {

// A field name that the open table lacks. The message names the field.
class FieldNotFound : public TableError {
 public:
  explicit FieldNotFound(std::string_view field_name);
};

class TableFile;     // the dBase engine (table_file.h)
class LiveRowIndex;  // live_row_index.h

// What the table did to its file, as its listeners are told of it (the
// publisher of stored rows, the journal of changes). Records are numbered from
// 1 in the file, rows marked deleted included. The texts are valid during the
// call only.
struct FileWrite {
  enum class Kind {
    kOpened,     // path is the table's file now; it holds records 1..last
    kClosed,     // path is no longer the table's file
    kAppended,   // records first..last were added at the end; record holds
                 // the new record's bytes when there is one (first == last)
    kRewritten,  // record first (== last) was stored anew: before -> record
    kDeleted,    // record first (== last), whose bytes were before, was marked deleted
    kCleared,    // of records first..last, the rows live so far were marked deleted
                 // (rows of them; fewer than asked when a write failed)
    kRestored,   // rows of records first..last, marked deleted by a clear, are live
                 // again (Restore; fewer than asked when a write failed)
  };
  Kind kind = Kind::kOpened;
  std::string_view path;
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::string_view before;
  std::string_view record;
  std::int64_t rows = 0;
};

// A listener's place in a table's list of listeners (MeasurementTable::Listen):
// it is told of the table's writes until this object goes or Stop is called.
// It may outlive the table.
class [[nodiscard]] TableSubscription {
 public:
  TableSubscription() = default;
  ~TableSubscription();
  TableSubscription(TableSubscription&& other) noexcept;
  TableSubscription& operator=(TableSubscription&& other) noexcept;
  TableSubscription(const TableSubscription&) = delete;
  TableSubscription& operator=(const TableSubscription&) = delete;
  void Stop();

 private:
  friend class MeasurementTable;
  struct List;
  TableSubscription(std::weak_ptr<List> list, std::uint64_t id);
  std::weak_ptr<List> list_;
  std::uint64_t id_ = 0;
};

// What changed in the table, as the view is told of it. Rows are 0-based
// positions among the live rows.
struct TableChange {
  enum class Kind {
    kReset,         // another file, or none: everything the view knows is stale
    kRowsAppended,  // rows [first, first + count) were added at the end
    kRowChanged,    // row first was stored anew
    kRowsRemoved,   // rows [first, first + count) were marked deleted
    kCursorMoved,   // the current row is now first (-1 without live rows)
    kResumed,       // the last suspension of view updates ended
  };
  Kind kind = Kind::kReset;
  std::int64_t first = 0;
  std::int64_t count = 0;
};

class MeasurementTable {
 public:
  MeasurementTable();
  ~MeasurementTable();
  MeasurementTable(const MeasurementTable&) = delete;
  MeasurementTable& operator=(const MeasurementTable&) = delete;

  // --- file ---
  // Opens an existing table file (path in the narrow encoding) with writing by
  // other programs excluded. Closes the current one first. Throws the engine's
  // error ("Open: file not found: ..."/"Unable to open file ..."/"Invalid DBF file.").
  // OpenMode::kReadOnly takes no lock and writes nothing, so it also reads a
  // file the user may not write and one that a running program is logging to
  // (see OpenTableFile); editing such a table throws.
  void Open(const std::string& path);
  void Open(const std::string& path, OpenMode mode);
  // Discards a pending edit that was not stored and releases the file. Rows
  // stored into a file that lost its name since the last look are kept first,
  // and the TableError of Post is thrown after the release.
  void Close();
  bool IsOpen() const;
  // Open for writing (not OpenMode::kReadOnly).
  bool Writable() const;
  const std::string& Path() const;  // narrow encoding; empty when closed
  // 3 dBase III, 4 dBase IV, 7, 25 FoxPro; 3 until a file is opened.
  int Level() const;
  // Language byte of the last dBase IV file opened (0 before); new level-4
  // tables carry it.
  std::uint8_t LanguageId() const;
  const std::vector<FieldInfo>& Fields() const;
  int FieldIndex(std::string_view name) const;  // 0-based; -1 when missing
  // The positions of kMeasurementFields' fields in the open table, in the
  // list's order: 1 for the first field, 0 for a field the table lacks. Looked
  // up once when the file is opened.
  std::span<const int> MeasurementFieldPositions() const;
  // Records in the file, rows marked deleted included. 0 when closed.
  std::int64_t RecordCount() const;
  // True when path names the open file (same device and inode).
  bool IsOpenFile(const std::string& path) const;
  // Writes the live rows into a new dBase III table at path with this table's
  // fields, each value set as it reads (TableCopy: a file there is replaced
  // only once the copy is complete and synced, and is kept as it was on any
  // failure); the cursor ends past the last row.
  void CopyLiveRowsTo(const std::string& path);

  // --- cursor over the live rows (not marked deleted), in file order ---
  // Each move first completes a pending edit (Post if changed, else Cancel).
  // Moving on a closed table throws "Operation cannot be performed on an inactive dataset".
  void First();
  void Last();
  void Next();
  bool Eof() const;                    // past the last live row (always true when empty)
  std::int64_t LiveCount() const;      // number of live rows
  std::int64_t RowIndex() const;       // 0-based position of the current row; -1 without live rows
  void MoveToRow(std::int64_t index);  // to the live row at index (clamped)

  // --- reading the current row (throw FieldNotFound for a missing name) ---
  // Text as the grid and the exports show it: numbers in plain decimal digits,
  // texts without trailing blanks; a blank field gives "".
  std::string FieldText(std::string_view name) const;
  std::string FieldTextAt(int position) const;  // position 1 is the first field
  // For scans over many rows: texts[i] is FieldTextAt(positions[i]), without a
  // copy. Valid until the next read of a field, cursor move or change of the table.
  void FieldTextViewsAt(std::span<const int> positions, std::span<std::string_view> texts) const;
  std::int64_t FieldInteger(std::string_view name) const;  // blank or not a number: 0
  std::int64_t FieldIntegerAt(int position) const;
  bool FieldIsBlank(std::string_view name) const;
  // The same for any live row without moving the cursor (the grid reads rows on
  // demand through this; a small cache keeps scrolling cheap).
  std::string RowFieldText(std::int64_t row, int field_index) const;
  // The record number (from 1) of the live row at row (0-based), as the
  // journal names it. Throws std::out_of_range.
  std::int64_t RecordOfRow(std::int64_t row) const;
  // FieldTextViewsAt for the live row at row, without moving the cursor. Read
  // the rows in order and a scan costs O(1) a row.
  void RowTextViewsAt(std::int64_t row, std::span<const int> positions,
                      std::span<std::string_view> texts) const;
  // The row reader of the exports: visit(texts) for every live row in file
  // order, texts[i] the text of the field at positions[i] (1 for the first
  // field), valid during the call. Reads the file a block at a time and keeps
  // nothing per row, so its memory does not grow with the table.
  void ScanLiveRows(
      std::span<const int> positions,
      const std::function<void(std::span<const std::string_view> texts)>& visit) const;

  // --- editing ---
  void Append();  // a new all-blank row at the end; stored only by Post
  void Edit();    // start editing the current row
  // Only while editing or inserting ("Dataset not in edit or insert mode"
  // otherwise). A text that is not a number for a numeric field throws
  // std::invalid_argument; an empty text leaves the field blank.
  void SetField(std::string_view name, std::int64_t value);
  void SetField(std::string_view name, std::string_view text);
  void SetFieldAt(int position, std::int64_t value);  // position 1 is the first field
  void SetFieldAt(int position, std::string_view text);
  // Stores the pending row (AppendRecord / RewriteRecord). A new row that went
  // into a file whose path no longer names it is kept (CheckStillAtPath) and
  // the TableError that says where is thrown after the row was stored. The
  // path is asked after the first new row and then at most every 100 ms; rows
  // stored since the last look are looked after by the next one or the close.
  void Post();
  void Cancel();  // discard the pending row
  bool Editing() const;
  // Marks the current row deleted; the next live row becomes current, or the
  // previous one when it was the last.
  void Delete();
  // Marks every live row deleted, a block of records per write, and leaves the
  // table past its end. The file is valid at every moment: only deletion flags
  // change. After a write error the rows marked so far stay deleted. Returns
  // the records it marked: element n - 1 is set for record n.
  std::vector<std::uint8_t> DeleteAll();
  // Undoes DeleteAll: the records it returned that are still marked deleted
  // become live rows again, in their places; the view is told kReset and the
  // last row becomes current. After a write error the rows restored so far
  // stay live.
  void Restore(const std::vector<std::uint8_t>& cleared);
  // Stores text in field name of the live row at row, in place, without moving
  // the cursor (the grid's remark editor). A pending edit is completed first.
  void SetRowField(std::int64_t row, std::string_view name, std::string_view text);

  // --- view updates ---
  // Suspensions nest; while one is active the view shows no changes. When the
  // last one is resumed the observer is told kResumed.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const;
  // The one view of the table (the grid model); empty functions detach it.
  // changed is called for every change, also while view updates are suspended:
  // the view decides what it shows meanwhile. hand_in_edit is called before the
  // cursor moves, a row is started or deleted, rows are cleared or the table
  // closes: the view hands in an edit it still holds (a remark being typed), so
  // that it is stored in its row first.
  void SetObserver(std::function<void(const TableChange&)> changed,
                   std::function<void()> hand_in_edit = {});
  // Adds a listener to the table's writes: told after every open, close and
  // write of the file, in the order the listeners were added, on the thread
  // that did it. It must return at once and must not change the table. A file
  // already open is told to it at once as kOpened.
  TableSubscription Listen(std::function<void(const FileWrite&)> listener);
  // sync is called in every sync of the open file's rows and of each file
  // opened later (TableFile::SyncAlongside), on the background thread or at the
  // close, just before the rows are synced: what it keeps (the journal of
  // changes) is on the disk no later than the rows. It must not throw. An
  // empty one ends it, after a call under way.
  void SyncAlongside(std::function<void()> sync);
  // Has the open file and what is synced alongside it synced within a second,
  // as after a write.
  void SyncSoon();

 private:
  struct State;
  void Notify(TableChange::Kind kind, std::int64_t first = 0, std::int64_t count = 0);
  void NotifyCursor();
  void TellListeners(const FileWrite& write) const;
  // After a failed write of deletion flags: the live rows are the file's, the
  // listeners are told the rows that changed from live_before live rows, the
  // view is reset.
  void TakeFlagsFromFile(FileWrite told, std::int64_t live_before);
  void HandInEdit();
  void StartEdit(std::int64_t row);
  LiveRowIndex& Rows() const;  // the live rows' record numbers, built on first use
  void RequireOpen() const;
  void RequireWritable() const;
  void CompletePending();
  int IndexOf(std::string_view name) const;  // throws FieldNotFound
  // 0-based, of an open table; throws std::out_of_range
  const FieldInfo& FieldAt(int index) const;
  std::string_view CurrentRecord() const;              // empty without a current row
  std::string_view RowRecord(std::int64_t row) const;  // throws std::out_of_range
  void TextViewsOf(std::string_view record, std::span<const int> positions,
                   std::span<std::string_view> texts) const;
  void RequireEditing() const;  // "Dataset not in edit or insert mode"
  // Writes into the pending row.
  void EncodeField(const FieldInfo& field, std::int64_t value);
  void EncodeField(const FieldInfo& field, std::string_view text);

  std::unique_ptr<State> state_;
};

// Suspends a table's view updates for its lifetime.
class ViewUpdateSuspension {
 public:
  explicit ViewUpdateSuspension(MeasurementTable& table) : table_(table) {
    table_.DisableControls();
  }
  ~ViewUpdateSuspension() { table_.EnableControls(); }
  ViewUpdateSuspension(const ViewUpdateSuspension&) = delete;
  ViewUpdateSuspension& operator=(const ViewUpdateSuspension&) = delete;

 private:
  MeasurementTable& table_;
};

}  // namespace ionlog
