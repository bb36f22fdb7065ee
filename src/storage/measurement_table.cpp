// SPDX-License-Identifier: GPL-3.0-or-later
// The open data file as a table: cursor, edit buffer and the view's change
// notices over the dBase engine.
#include "storage/measurement_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <utility>

#include "common/measurement_fields.h"
#include "platform/file_system.h"
#include "storage/field_codec.h"
#include "storage/live_row_index.h"
#include "storage/record_cache.h"
#include "storage/table_file.h"

namespace ionlog {
namespace {

// Sets the parts that the kinds of notice share; callers add record, before or rows where a kind
// has them. first and last are record numbers counted from 1, and stay 0 where no range applies,
// as when the file closes.
FileWrite Told(FileWrite::Kind kind, std::string_view path, std::int64_t first = 0,
               std::int64_t last = 0) {
  FileWrite write;
  write.kind = kind;
  write.path = path;
  write.first = first;
  write.last = last;
  return write;
}

[[noreturn]] void ThrowInactive() {
  throw TableError("Operation cannot be performed on an inactive dataset");
}

// index counts from 0 but the message counts from 1: FieldTextAt(0) asks FieldAt for index -1 and
// is told of position 0.
[[noreturn]] void ThrowNoFieldAt(int index) {
  throw std::out_of_range("no field at position " + std::to_string(index + 1));
}

[[noreturn]] void ThrowEmpty() {
  throw TableError("Cannot perform this operation on an empty dataset");
}

bool IsIntegerKind(FieldKind kind) {
  return kind == FieldKind::kInt16 || kind == FieldKind::kInt32 || kind == FieldKind::kInt64;
}

// Folds ASCII letters alone, whatever the locale; other bytes must match exactly. std::equal with
// both ends given returns false for names of different length.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    return upper(x) == upper(y);
  });
}

// Room for the decimal text of any 64-bit integer.
using NumberText = std::array<char, 24>;

// The result points into record and lives no longer than it does. Callers turn away an empty
// record first, as substr throws when the offset lies past the end.
std::string_view FieldBytes(const FieldInfo& field, std::string_view record) {
  return record.substr(field.offset, field.width);
}

// Nothing is checked here: record must already have its full length, as the blank or copied
// records of the callers do.
std::span<char> FieldBytes(const FieldInfo& field, std::string& record) {
  return std::span<char>(record.data() + field.offset, field.width);
}

// True when text is a decimal integer exactly as it reads back: an optional
// minus sign, then digits without a leading zero (or the single digit 0), few
// enough that they cannot overflow.
bool IsPlainInteger(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view digits = text.substr(negative ? 1 : 0);
  // The largest 64-bit integer has 19 digits, so 18 digits always fit. A longer number is not
  // wrong, it just takes the way through DecodeInteger in TextOf.
  if (digits.empty() || digits.size() > 18) return false;
  if (digits.front() == '0' && (digits.size() > 1 || negative)) return false;  // "-0" reads as 0
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text of a field as the grid and the exports show it: a view into the
// record, a constant, or for a number not stored in its plain digits, into digits.
std::string_view TextOf(const FieldInfo& field, std::string_view record, NumberText& digits) {
  // An empty record stands for "no current row" and shows as empty text.
  if (record.empty()) return {};
  std::string_view bytes = FieldBytes(field, record);
  if (IsIntegerKind(field.kind)) {
    std::string_view stored = TrimBlanks(bytes);
    if (IsPlainInteger(stored)) return stored;
    // Reached by blanks, unreadable text and numbers in another spelling, such as "007" or "-0".
    // What does not decode shows as empty text.
    std::optional<std::int64_t> value = DecodeInteger(bytes);
    if (!value) return {};
    // The longest value, -9223372036854775808, takes 20 of the 24 characters, so to_chars cannot
    // run out of room. It writes no terminating zero; the length comes from the returned pointer.
    char* end = std::to_chars(digits.data(), digits.data() + digits.size(), *value).ptr;
    return std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()));
  }
  switch (field.kind) {
    case FieldKind::kFloat:
    case FieldKind::kDate:
      return TrimBlanks(bytes);
    case FieldKind::kLogical: {
      std::optional<bool> value = DecodeLogical(bytes);
      return value ? (*value ? "True" : "False") : "";
    }
    default:
      // Leading blanks belong to a text value; the trailing ones are dropped as padding.
      return TrimTrailingBlanks(bytes);
  }
}

std::int64_t IntegerOf(const FieldInfo& field, std::string_view record) {
  if (record.empty()) return 0;
  std::string_view bytes = FieldBytes(field, record);
  switch (field.kind) {
    case FieldKind::kFloat: {
      // Casting a double outside the 64-bit range is undefined, so the limit lies just below 2^63
      // (about 9.223e18). A comparison with NaN is false and gives 0 too. A fraction is cut off
      // toward zero: 12.9 becomes 12.
      double value = DecodeFloat(bytes).value_or(0);
      // Out of range (or not a number) as an integer: 0, like unreadable text.
      return std::fabs(value) < 9.2e18 ? static_cast<std::int64_t>(value) : 0;
    }
    case FieldKind::kLogical:
      return DecodeLogical(bytes).value_or(false) ? 1 : 0;
    default:
      return DecodeInteger(bytes).value_or(0);
  }
}

// The definition of a copy's field that holds this field's values.
FieldDef DefinitionOf(const FieldInfo& field) {
  // Text is the starting value, which the kinds without a counterpart of their own keep.
  FieldRequest kind = FieldRequest::kText;
  switch (field.kind) {
    case FieldKind::kInt16:
      kind = FieldRequest::kInt16;
      break;
    case FieldKind::kInt32:
      kind = FieldRequest::kInt32;
      break;
    case FieldKind::kInt64:
      kind = FieldRequest::kInt64;
      break;
    case FieldKind::kFloat:
      kind = FieldRequest::kFloat;
      break;
    case FieldKind::kLogical:
      kind = FieldRequest::kLogical;
      break;
    case FieldKind::kDate:
      kind = FieldRequest::kDate;
      break;
    case FieldKind::kText:
    case FieldKind::kOther:  // raw bytes, kept as text
      break;
  }
  return FieldDef{field.name, kind, field.width, field.decimals};
}

// Sets a copy's field to the value of the source field, leaving blanks blank.
void CopyValue(const FieldInfo& from, std::string_view source, const FieldInfo& to,
               std::string& target) {
  // The value is decoded and encoded again instead of copying bytes, because the target field has
  // its own offset, width and decimals. What does not decode writes nothing, so the target must
  // come in filled with blanks.
  std::string_view bytes = FieldBytes(from, source);
  std::span<char> out = FieldBytes(to, target);
  if (IsIntegerKind(from.kind)) {
    if (std::optional<std::int64_t> value = DecodeInteger(bytes)) EncodeInteger(out, *value);
    return;
  }
  switch (from.kind) {
    case FieldKind::kFloat:
      if (std::optional<double> value = DecodeFloat(bytes)) EncodeFloat(out, *value, to.decimals);
      return;
    case FieldKind::kLogical:
      if (std::optional<bool> value = DecodeLogical(bytes)) EncodeLogical(out, *value);
      return;
    case FieldKind::kDate:
      EncodeText(out, TrimBlanks(bytes));
      return;
    default:
      EncodeText(out, bytes);
  }
}

}  // namespace

// Owned by the table's State; subscriptions hold it weakly and so may outlive the table. Ids are
// counted up before use, so the first is 1 and 0 can mean "no subscription".
struct TableSubscription::List {
  std::vector<std::pair<std::uint64_t, std::function<void(const FileWrite&)>>> listeners;
  std::uint64_t last_id = 0;
};

TableSubscription::TableSubscription(std::weak_ptr<List> list, std::uint64_t id)
    : list_(std::move(list)), id_(id) {}

TableSubscription::~TableSubscription() { Stop(); }

// The source is left with an empty list pointer and id 0, so its destructor ends nothing.
TableSubscription::TableSubscription(TableSubscription&& other) noexcept
    : list_(std::move(other.list_)), id_(std::exchange(other.id_, 0)) {}

TableSubscription& TableSubscription::operator=(TableSubscription&& other) noexcept {
  if (this != &other) {
    // The subscription held so far ends first; otherwise its listener would stay in the list with
    // no object left to remove it.
    Stop();
    list_ = std::move(other.list_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

// May be called repeatedly, and after the table is gone: lock() then yields null and there is
// nothing to erase.
void TableSubscription::Stop() {
  if (std::shared_ptr<List> list = list_.lock()) {
    std::erase_if(list->listeners, [this](const auto& entry) { return entry.first == id_; });
  }
  list_.reset();
  id_ = 0;
}

FieldNotFound::FieldNotFound(std::string_view field_name)
    : TableError("Field not found: \"" + std::string(field_name) + "\"") {}

// kBrowse: the edit buffer is unused. kEdit: it holds a changed copy of a stored record. kInsert:
// it holds a new record that has neither a number nor a row position yet.
enum class EditState { kBrowse, kEdit, kInsert };

struct MeasurementTable::State {
  // Null while the table is closed; IsOpen and RequireOpen go by this alone.
  std::unique_ptr<TableFile> file;
  int level = 3;
  std::uint8_t language = 0;
  // Built on first use, so that a scan in file order (the exports) needs
  // none: its memory grows with the file.
  mutable LiveRowIndex rows;
  // Tells an index not yet built from one built over a file without live rows; both have a count
  // of 0.
  mutable bool rows_built = false;
  std::int64_t row = 0;  // current position among the live rows
  bool eof = true;       // moved past the last live row
  EditState edit = EditState::kBrowse;
  // A whole record in the file's own layout; the SetField methods encode straight into it, and
  // Post writes it as it is.
  std::string edit_record;
  // Meaningful in kEdit only, as is edit_row.
  std::int64_t edit_record_number = 0;
  std::int64_t edit_row = 0;  // the edited row's position among the live rows
  // Whether a field was set since the buffer was filled; CompletePending stores or drops the
  // buffer by it.
  bool modified = false;
  // How many DisableControls calls are still waiting for their EnableControls.
  int disabled = 0;
  std::function<void(const TableChange&)> changed;
  std::function<void()> hand_in_edit;
  std::shared_ptr<TableSubscription::List> listeners = std::make_shared<TableSubscription::List>();
  // Given to each file opened (SyncAlongside); shared with it, so that a file
  // closed keeps it until its last sync.
  std::shared_ptr<SyncCompanion> companion = std::make_shared<SyncCompanion>();
  bool handing_in = false;  // the view's edit is being stored
  mutable RecordCache cache;
  // FieldTextViewsAt's texts of numbers not stored in their plain digits.
  mutable std::vector<NumberText> digits;
  // Field positions counted from 1, in the order of kMeasurementFields; 0 marks a field that the
  // open file lacks.
  std::array<int, kMeasurementFields.size()> measurement_positions{};
  // Whether the path still names the file is asked after the first new row,
  // then at most every kPathCheckInterval (a poll's rows, 3 s apart at the
  // least, are each checked), and at the close for rows stored since.
  std::chrono::steady_clock::time_point last_path_check{};
  bool rows_unchecked = false;
};

namespace {

constexpr std::chrono::milliseconds kPathCheckInterval{100};

}  // namespace

MeasurementTable::MeasurementTable() : state_(std::make_unique<State>()) {}

// Dropping both callbacks first means Close neither asks the view for its edit nor notifies it.
// Listeners are still told that the file closed.
MeasurementTable::~MeasurementTable() {
  SetObserver(nullptr);  // the view may be gone already
  try {
    Close();
  } catch (const std::exception&) {
    // A failing final sync has nobody to be told to here.
  }
}

void MeasurementTable::Open(const std::string& path) { Open(path, OpenMode::kReadWrite); }

void MeasurementTable::Open(const std::string& path, OpenMode mode) {
  // The old file goes first. If opening the new one throws, the table is left closed, with no
  // half-set state.
  Close();
  std::unique_ptr<TableFile> file = OpenTableFile(path, mode);
  State& s = *state_;
  s.level = file->Level();
  if (s.level == 4) s.language = file->Language();
  s.file = std::move(file);
  s.file->SyncAlongside([companion = s.companion] { companion->Sync(); });
  for (std::size_t i = 0; i < kMeasurementFields.size(); ++i) {
    // FieldIndex reads the fields of s.file, so the file must be in place by now. A missing field
    // gives -1 + 1 = 0.
    s.measurement_positions[i] = FieldIndex(kMeasurementFields[i].name) + 1;
  }
  s.cache.Reset(s.file.get());
  s.row = 0;
  s.eof = false;  // Eof() also holds while there is no live row
  s.last_path_check = {};
  s.rows_unchecked = false;
  Notify(TableChange::Kind::kReset);
  // An empty file is told as first 1, last 0: a range without records.
  TellListeners(Told(FileWrite::Kind::kOpened, Path(), 1, s.file->CountRecords()));
}

// Builds the index on first use by one pass over the file. A later append must reach it through
// PushBack, and Post therefore fetches the index before writing: built afterwards, it would
// already contain the new record and count it twice. On a closed table the index is empty.
LiveRowIndex& MeasurementTable::Rows() const {
  State& s = *state_;
  if (!s.rows_built && s.file) {
    // Sized by all records, deleted ones included, and zeroed; the scan then sets the live ones.
    // Record n has its flag at n - 1.
    std::vector<std::uint8_t> live(static_cast<std::size_t>(s.file->CountRecords()), 0);
    s.file->ScanLiveRecords([&live](std::int64_t n, std::string_view) { live[n - 1] = 1; });
    s.rows.Build(live);
    s.rows_built = true;
  }
  return s.rows;
}

// Goes through the file in order without building the row index. Values still in the edit buffer
// are not seen. The same texts and digits are refilled for the next row, so visit must copy what
// it wants to keep.
void MeasurementTable::ScanLiveRows(
    std::span<const int> positions,
    const std::function<void(std::span<const std::string_view> texts)>& visit) const {
  RequireOpen();
  std::vector<std::string_view> texts(positions.size());
  state_->file->ScanLiveRecords([&](std::int64_t, std::string_view record) {
    TextViewsOf(record, positions, texts);
    visit(texts);
  });
}

void MeasurementTable::Close() {
  State& s = *state_;
  if (!s.file) return;
  // Asked for while the file is still in place, so that the view can store its edit. What is left
  // in the buffer afterwards is dropped, not posted.
  HandInEdit();
  // Moved out before the notices, so that an observer or listener looking at the table already
  // finds it closed, while the path can still be told.
  std::unique_ptr<TableFile> file = std::move(s.file);
  s.edit = EditState::kBrowse;
  s.edit_record.clear();
  s.rows.Clear();
  s.rows_built = false;
  s.cache.Reset(nullptr);
  s.row = 0;
  s.eof = true;
  Notify(TableChange::Kind::kReset);
  TellListeners(Told(FileWrite::Kind::kClosed, file->Path()));
  // Needed when the last new row fell within kPathCheckInterval of a check and was not checked
  // itself.
  if (std::exchange(s.rows_unchecked, false)) {
    try {
      file->CheckStillAtPath();
    } catch (...) {
      // The file is closed even when the check fails; the caller then gets the check's error.
      file->Close();
      throw;
    }
  }
  file->Close();
}

bool MeasurementTable::IsOpen() const { return state_->file != nullptr; }

const std::string& MeasurementTable::Path() const {
  // Static, because the method returns a reference that must outlive the call.
  static const std::string kNone;
  return state_->file ? state_->file->Path() : kNone;
}

int MeasurementTable::Level() const { return state_->level; }

std::uint8_t MeasurementTable::LanguageId() const { return state_->language; }

const std::vector<FieldInfo>& MeasurementTable::Fields() const {
  static const std::vector<FieldInfo> kNone;
  return state_->file ? state_->file->Fields() : kNone;
}

// Returns an index from 0, the first match if names repeat, or -1, which is also the answer for a
// closed table.
int MeasurementTable::FieldIndex(std::string_view name) const {
  const std::vector<FieldInfo>& fields = Fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (SameNameIgnoringCase(fields[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

std::span<const int> MeasurementTable::MeasurementFieldPositions() const {
  RequireOpen();
  return state_->measurement_positions;
}

// Counts deleted records too; LiveCount leaves them out.
std::int64_t MeasurementTable::RecordCount() const {
  return state_->file ? state_->file->CountRecords() : 0;
}

// Compares the identity of the files, not the spelling of the paths, so another path to the same
// file matches. A path that cannot be opened does not.
bool MeasurementTable::IsOpenFile(const std::string& path) const {
  FileIdentity identity;
  return state_->file && IdentityOfPath(path, identity) && identity == state_->file->Identity();
}

void MeasurementTable::CopyLiveRowsTo(const std::string& path) {
  RequireOpen();
  // Edits are stored before the live rows are counted and scanned, so the copy contains them and
  // the count given to TableCopy agrees with the rows appended.
  HandInEdit();
  CompletePending();
  const std::vector<FieldInfo>& fields = Fields();
  std::vector<FieldDef> definitions;
  for (const FieldInfo& field : fields) definitions.push_back(DefinitionOf(field));
  TableCopy copy(path, definitions, Rows().LiveCount());
  const std::vector<FieldInfo>& copy_fields = copy.Fields();
  const std::string blank(static_cast<std::size_t>(copy.RecordLength()), ' ');
  // Rows are gathered to about 1 MiB per write. With records of 100 bytes, the batch goes out
  // after 10,486 of them, at 1,048,600 bytes. The maximum keeps the limit at one record or more.
  const std::size_t batch_bytes = std::max<std::size_t>(blank.size(), 1 << 20);
  std::string batch;
  std::string target;
  state_->file->ScanLiveRecords([&](std::int64_t, std::string_view record) {
    // CopyValue leaves a field untouched when its value does not decode, so starting from blanks
    // keeps the previous row's value from showing through.
    target = blank;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      CopyValue(fields[i], record, copy_fields[i], target);
    }
    batch += target;
    if (batch.size() >= batch_bytes) {
      copy.Append(batch);
      batch.clear();
    }
  });
  if (!batch.empty()) copy.Append(batch);
  copy.Commit();
  State& s = *state_;
  // Leaves the cursor as a loop over Next() would: on the last row, with eof set.
  s.row = std::max<std::int64_t>(Rows().LiveCount() - 1, 0);
  s.eof = true;
  NotifyCursor();
}

// Like the other cursor moves, takes the view's edit first and then completes the table's own
// pending one, as either may store a row and change the live count used below.
void MeasurementTable::First() {
  RequireOpen();
  HandInEdit();
  CompletePending();
  state_->row = 0;
  state_->eof = Rows().LiveCount() == 0;
  NotifyCursor();
}

void MeasurementTable::Last() {
  RequireOpen();
  HandInEdit();
  CompletePending();
  state_->row = std::max<std::int64_t>(Rows().LiveCount() - 1, 0);
  state_->eof = Rows().LiveCount() == 0;
  NotifyCursor();
}

void MeasurementTable::Next() {
  RequireOpen();
  HandInEdit();
  CompletePending();
  // On the last row the cursor stays and just eof is set: with 3 rows, Next() at row 2 leaves row
  // 2. An empty table takes the same branch.
  if (state_->row + 1 < Rows().LiveCount()) {
    ++state_->row;
  } else {
    state_->eof = true;
  }
  NotifyCursor();
}

// The count is asked as well because Open clears eof without looking for live rows, which would
// force the index to be built.
bool MeasurementTable::Eof() const { return state_->eof || Rows().LiveCount() == 0; }

std::int64_t MeasurementTable::LiveCount() const { return Rows().LiveCount(); }

std::int64_t MeasurementTable::RowIndex() const {
  return Rows().LiveCount() == 0 ? -1 : state_->row;
}

void MeasurementTable::MoveToRow(std::int64_t index) {
  RequireOpen();
  HandInEdit();
  CompletePending();
  std::int64_t live = Rows().LiveCount();
  // With 5 live rows, index 9 becomes 4 and -2 becomes 0. The inner maximum keeps the upper bound
  // from falling to -1 on an empty table, where std::clamp would be undefined.
  state_->row = std::clamp<std::int64_t>(index, 0, std::max<std::int64_t>(live - 1, 0));
  state_->eof = live == 0;
  NotifyCursor();
}

std::string MeasurementTable::FieldText(std::string_view name) const {
  RequireOpen();
  NumberText digits;
  return std::string(TextOf(Fields()[IndexOf(name)], CurrentRecord(), digits));
}

// Positions count from 1, as in MeasurementFieldPositions; hence the - 1.
std::string MeasurementTable::FieldTextAt(int position) const {
  RequireOpen();
  NumberText digits;
  return std::string(TextOf(FieldAt(position - 1), CurrentRecord(), digits));
}

// The views may point into the edit buffer, a cached record or the shared digits, which a later
// call overwrites. Use them before touching the table again.
void MeasurementTable::FieldTextViewsAt(std::span<const int> positions,
                                        std::span<std::string_view> texts) const {
  RequireOpen();
  TextViewsOf(CurrentRecord(), positions, texts);
}

void MeasurementTable::RowTextViewsAt(std::int64_t row, std::span<const int> positions,
                                      std::span<std::string_view> texts) const {
  RequireOpen();
  TextViewsOf(RowRecord(row), positions, texts);
}

void MeasurementTable::TextViewsOf(std::string_view record, std::span<const int> positions,
                                   std::span<std::string_view> texts) const {
  std::vector<NumberText>& digits = state_->digits;
  // Grown before the loop: growing moves the elements and would leave the views made so far
  // dangling. Element i serves position i, so two numbers in one row never share a buffer. texts
  // must have room for as many entries as positions.
  if (digits.size() < positions.size()) digits.resize(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    texts[i] = TextOf(FieldAt(positions[i] - 1), record, digits[i]);
  }
}

std::int64_t MeasurementTable::FieldInteger(std::string_view name) const {
  RequireOpen();
  return IntegerOf(Fields()[IndexOf(name)], CurrentRecord());
}

std::int64_t MeasurementTable::FieldIntegerAt(int position) const {
  RequireOpen();
  return IntegerOf(FieldAt(position - 1), CurrentRecord());
}

bool MeasurementTable::FieldIsBlank(std::string_view name) const {
  RequireOpen();
  std::string_view record = CurrentRecord();
  return record.empty() || IsBlank(FieldBytes(Fields()[IndexOf(name)], record));
}

// The row being edited is shown from the buffer, with its unsaved values. A row being inserted has
// no position and cannot be asked for here.
std::string_view MeasurementTable::RowRecord(std::int64_t row) const {
  const State& s = *state_;
  const std::int64_t record = Rows().RecordAt(row);
  if (s.edit == EditState::kEdit && record == s.edit_record_number) return s.edit_record;
  return s.cache.Get(record);
}

std::int64_t MeasurementTable::RecordOfRow(std::int64_t row) const {
  RequireOpen();
  // Checked here because RecordAt first compares with its remembered row, which is -1 while there
  // is none: a row of -1 would get the remembered record number instead of an exception.
  if (row < 0 || row >= LiveCount()) throw std::out_of_range("no such row");
  return Rows().RecordAt(row);
}

// field_index counts from 0, unlike the positions of the FieldTextAt family.
std::string MeasurementTable::RowFieldText(std::int64_t row, int field_index) const {
  RequireOpen();
  const FieldInfo& field = FieldAt(field_index);
  NumberText digits;
  return std::string(TextOf(field, RowRecord(row), digits));
}

// Prepares a buffer only; the file, the index and the cursor stay as they are until Post. Calling
// it again stores the previous new row if a field was set in it, and drops it if not.
void MeasurementTable::Append() {
  RequireWritable();
  HandInEdit();
  CompletePending();
  State& s = *state_;
  s.edit_record.assign(static_cast<std::size_t>(s.file->RecordLength()), ' ');  // all blank
  s.edit = EditState::kInsert;
  s.modified = false;
}

void MeasurementTable::Edit() {
  RequireWritable();
  State& s = *state_;
  // A running edit or insert goes on with the values set so far.
  if (s.edit != EditState::kBrowse) return;
  if (Rows().LiveCount() == 0) ThrowEmpty();
  StartEdit(s.row);
}

// Callers make sure that row is in range. The record number is kept for the write and the row
// position for the notice, as the cursor may stand elsewhere.
void MeasurementTable::StartEdit(std::int64_t row) {
  State& s = *state_;
  s.edit_row = row;
  s.edit_record_number = Rows().RecordAt(row);
  s.edit_record = std::string(s.cache.Get(s.edit_record_number));
  s.edit = EditState::kEdit;
  s.modified = false;
}

// Changes a row without moving the cursor. As there is one edit buffer, a pending edit is
// completed first; that may append a row, so the range is checked after it.
void MeasurementTable::SetRowField(std::int64_t row, std::string_view name, std::string_view text) {
  RequireWritable();
  CompletePending();
  if (row < 0 || row >= Rows().LiveCount()) throw std::out_of_range("row out of range");
  StartEdit(row);
  try {
    SetField(name, text);
    Post();
  } catch (...) {
    // An unknown field or invalid text must not leave the table in edit mode; Cancel also has the
    // view show the stored value again.
    Cancel();
    throw;
  }
}

void MeasurementTable::SetField(std::string_view name, std::int64_t value) {
  RequireEditing();
  EncodeField(Fields()[IndexOf(name)], value);
}

void MeasurementTable::SetField(std::string_view name, std::string_view text) {
  RequireEditing();
  EncodeField(Fields()[IndexOf(name)], text);
}

void MeasurementTable::SetFieldAt(int position, std::int64_t value) {
  RequireEditing();
  EncodeField(FieldAt(position - 1), value);
}

void MeasurementTable::SetFieldAt(int position, std::string_view text) {
  RequireEditing();
  EncodeField(FieldAt(position - 1), text);
}

void MeasurementTable::EncodeField(const FieldInfo& field, std::int64_t value) {
  std::span<char> bytes = FieldBytes(field, state_->edit_record);
  switch (field.kind) {
    case FieldKind::kFloat:
      EncodeFloat(bytes, static_cast<double>(value), field.decimals);
      break;
    case FieldKind::kLogical:
      EncodeLogical(bytes, value != 0);
      break;
    case FieldKind::kDate:
      // The date comes as the number yyyymmdd: 20240315 gives 2024, then 202403 % 100 = 3, then
      // 15.
      EncodeDate(bytes, static_cast<int>(value / 10000), static_cast<int>(value / 100 % 100),
                 static_cast<int>(value % 100));
      break;
    case FieldKind::kText:
    case FieldKind::kOther:
      EncodeText(bytes, std::to_string(value));
      break;
    default:
      EncodeInteger(bytes, value);
  }
  state_->modified = true;
}

// Invalid text throws before anything is encoded, so neither the buffer nor modified changes.
void MeasurementTable::EncodeField(const FieldInfo& field, std::string_view text) {
  std::span<char> bytes = FieldBytes(field, state_->edit_record);
  std::string_view trimmed = TrimBlanks(text);
  auto invalid = [&](const char* what) {
    return std::invalid_argument("\"" + std::string(text) + "\" is not a valid " + what);
  };
  // Text goes in untrimmed, since its leading blanks count. For the other kinds, nothing but
  // blanks means "no value", not zero.
  if (field.kind == FieldKind::kText || field.kind == FieldKind::kOther) {
    EncodeText(bytes, text);
  } else if (trimmed.empty()) {
    EncodeBlank(bytes);
  } else if (IsIntegerKind(field.kind)) {
    std::int64_t value = 0;
    if (!ParseInteger(trimmed, value)) throw invalid("integer value");
    EncodeInteger(bytes, value);
  } else if (field.kind == FieldKind::kFloat) {
    double value = 0;
    if (!ParseFloat(trimmed, value)) throw invalid("floating point value");
    EncodeFloat(bytes, value, field.decimals);
  } else if (field.kind == FieldKind::kLogical) {
    // The first character decides: T, t, Y or y is true and anything else false, so "yes" is true
    // and "no" false. No text is refused.
    EncodeLogical(bytes, std::string_view("TtYy").find(trimmed.front()) != std::string_view::npos);
  } else {  // date, yyyymmdd
    std::int64_t value = 0;
    // A text like "-2024031" also has eight characters, so the length alone does not rule out a
    // sign.
    if (trimmed.size() != 8 || !ParseInteger(trimmed, value) || value < 0) throw invalid("date");
    EncodeText(bytes, trimmed);
  }
  state_->modified = true;
}

// Stores the buffer, and does nothing while browsing. The file is written first; if that throws,
// the cache, index and edit state are untouched and the edit is still pending. Listeners hear of
// the write before the view does, and the buffer is cleared only after they have had its contents.
void MeasurementTable::Post() {
  RequireOpen();
  State& s = *state_;
  const bool inserting = s.edit == EditState::kInsert;
  if (inserting) {
    LiveRowIndex& rows = Rows();  // built from the file before the new record is in it
    const std::int64_t record = s.file->AppendRecord(s.edit_record);
    s.cache.Appended(record, s.edit_record);
    FileWrite appended = Told(FileWrite::Kind::kAppended, Path(), record, record);
    appended.record = s.edit_record;
    TellListeners(appended);
    rows.PushBack(true);
    s.row = rows.LiveCount() - 1;
    s.eof = false;
    s.edit = EditState::kBrowse;
    s.edit_record.clear();
    Notify(TableChange::Kind::kRowsAppended, s.row, 1);
    NotifyCursor();
  } else if (s.edit == EditState::kEdit) {
    // Copied before the write. The cache still has the stored bytes, as the edit changed just the
    // buffer, but the entry is forgotten before the listeners get to see them.
    const std::string before(s.cache.Get(s.edit_record_number));
    s.file->RewriteRecord(s.edit_record_number, s.edit_record);
    s.cache.Forget(s.edit_record_number);
    FileWrite rewritten =
        Told(FileWrite::Kind::kRewritten, Path(), s.edit_record_number, s.edit_record_number);
    rewritten.before = before;
    rewritten.record = s.edit_record;
    TellListeners(rewritten);
    s.edit = EditState::kBrowse;
    s.edit_record.clear();
    // Names edit_row, not the cursor's row, as SetRowField may have changed another one.
    Notify(TableChange::Kind::kRowChanged, s.edit_row, 1);
  }
  // A row stored into a file that has lost its name would be lost with it.
  if (inserting) {
    const auto now = std::chrono::steady_clock::now();
    // With rows at 0, 40 and 120 ms, and the first one checked, the second is only marked as
    // unchecked and the third is checked again, 120 ms after the first. If the check throws, the
    // row is already stored and shown, and a second Post does nothing.
    s.rows_unchecked = now - s.last_path_check < kPathCheckInterval;
    if (!s.rows_unchecked) {
      s.last_path_check = now;
      s.file->CheckStillAtPath();
    }
  }
}

// Harmless while browsing. The notice makes the view go back from the buffer's values to the
// stored ones.
void MeasurementTable::Cancel() {
  State& s = *state_;
  const bool shown = s.edit == EditState::kEdit;  // a row being inserted was never shown
  s.edit = EditState::kBrowse;
  s.edit_record.clear();
  if (shown) Notify(TableChange::Kind::kRowChanged, s.edit_row, 1);
}

bool MeasurementTable::Editing() const { return state_->edit != EditState::kBrowse; }

void MeasurementTable::Delete() {
  RequireWritable();
  State& s = *state_;
  // The row being inserted is not in the file, so dropping the buffer is the whole deletion.
  if (s.edit == EditState::kInsert) {
    Cancel();
    return;
  }
  HandInEdit();
  // Whatever is still in the buffer is dropped rather than posted.
  Cancel();
  if (Rows().LiveCount() == 0) ThrowEmpty();
  std::int64_t record = Rows().RecordAt(s.row);
  // Copied while the record is unchanged, for the listeners told after the write.
  const std::string before(s.cache.Get(record));
  s.file->MarkRecordDeleted(record);
  FileWrite deleted = Told(FileWrite::Kind::kDeleted, Path(), record, record);
  deleted.before = before;
  TellListeners(deleted);
  // From here on, later rows move up by one, which is why the record number was looked up before.
  Rows().Remove(s.row);
  s.cache.Forget(record);
  const std::int64_t removed = s.row;
  // The next row becomes current, or the previous one after the last.
  std::int64_t live = Rows().LiveCount();
  // Of 5 rows, deleting row 4 leaves 4 and moves the cursor to 3; deleting row 1 keeps it at 1,
  // now the following row.
  if (s.row >= live) s.row = std::max<std::int64_t>(live - 1, 0);
  s.eof = live == 0;
  Notify(TableChange::Kind::kRowsRemoved, removed, 1);
  NotifyCursor();
}

// Returns the live flags from before the call, one per record, which Restore takes to bring back
// just these rows.
std::vector<std::uint8_t> MeasurementTable::DeleteAll() {
  RequireWritable();
  HandInEdit();
  Cancel();
  State& s = *state_;
  std::vector<std::uint8_t> cleared = Rows().LiveFlags();
  const std::int64_t live = Rows().LiveCount();
  if (live == 0) return cleared;
  FileWrite told = Told(FileWrite::Kind::kCleared, Path(), 1, s.file->CountRecords());
  told.rows = live;
  try {
    // A failure may come after part of the file was marked, so the state is read back from the
    // file before the error goes on.
    s.file->MarkAllRecordsDeleted();
  } catch (...) {
    TakeFlagsFromFile(told, live);
    throw;
  }
  TellListeners(told);
  // The records stay in the file, so the index keeps its size with all flags 0; Clear would lose
  // the record numbering for later appends.
  Rows().Build(std::vector<std::uint8_t>(cleared.size(), 0));
  s.cache.Reset(s.file.get());
  s.row = 0;
  s.eof = true;
  Notify(TableChange::Kind::kRowsRemoved, 0, live);
  NotifyCursor();
  return cleared;
}

// Unmarks the records that cleared names and that are deleted now. The cursor ends on the last
// live row.
void MeasurementTable::Restore(const std::vector<std::uint8_t>& cleared) {
  RequireWritable();
  HandInEdit();
  Cancel();
  State& s = *state_;
  std::vector<std::uint8_t> live = Rows().LiveFlags();
  const std::int64_t live_before = Rows().LiveCount();
  std::vector<std::uint8_t> restored(live.size(), 0);
  FileWrite told = Told(FileWrite::Kind::kRestored, Path());
  // The shorter length counts, so records appended since the flags were taken keep their state.
  for (std::size_t i = 0; i < std::min(live.size(), cleared.size()); ++i) {
    // With cleared 1,0,1,1 and live 0,0,1,0,1, records 1 and 4 come back; record 3 is live
    // already. told then has rows 2, first 1 and last 4.
    if (!cleared[i] || live[i]) continue;
    restored[i] = live[i] = 1;
    const auto n = static_cast<std::int64_t>(i) + 1;
    if (told.rows++ == 0) told.first = n;
    told.last = n;
  }
  // Nothing to bring back: no write and no notice. Past this point there is a live row, so the
  // cursor position below is never -1.
  if (told.rows == 0) return;
  try {
    s.file->UnmarkRecordsDeleted(restored);
  } catch (...) {
    TakeFlagsFromFile(told, live_before);
    throw;
  }
  TellListeners(told);
  Rows().Build(live);
  s.cache.Reset(s.file.get());
  s.row = Rows().LiveCount() - 1;
  s.eof = false;
  Notify(TableChange::Kind::kReset);
}

// Shared by DeleteAll and Restore after a failed write; the caller rethrows once the table agrees
// with the file again.
void MeasurementTable::TakeFlagsFromFile(FileWrite told, std::int64_t live_before) {
  // Some blocks were written: the file tells which rows are live.
  State& s = *state_;
  std::vector<std::uint8_t> live(static_cast<std::size_t>(s.file->CountRecords()), 0);
  s.file->ScanLiveRecords([&live](std::int64_t n, std::string_view) { live[n - 1] = 1; });
  Rows().Build(live);
  // The absolute value serves both directions: 10 live rows cut to 6 give 4, and 2 raised to 5
  // give 3. first and last still span the whole attempt.
  told.rows = std::abs(live_before - Rows().LiveCount());
  TellListeners(told);
  s.cache.Reset(s.file.get());
  s.row = 0;
  s.eof = Rows().LiveCount() == 0;
  Notify(TableChange::Kind::kReset);
}

void MeasurementTable::DisableControls() { ++state_->disabled; }

// Calls nest: after two DisableControls, only the second EnableControls sends kResumed. Surplus
// calls are ignored. Notify itself does not look at the count; an observer can ask
// ControlsDisabled.
void MeasurementTable::EnableControls() {
  State& s = *state_;
  if (s.disabled == 0) return;
  if (--s.disabled == 0) Notify(TableChange::Kind::kResumed);
}

bool MeasurementTable::ControlsDisabled() const { return state_->disabled > 0; }

void MeasurementTable::SetObserver(std::function<void(const TableChange&)> changed,
                                   std::function<void()> hand_in_edit) {
  state_->changed = std::move(changed);
  state_->hand_in_edit = std::move(hand_in_edit);
}

TableSubscription MeasurementTable::Listen(std::function<void(const FileWrite&)> listener) {
  TableSubscription::List& list = *state_->listeners;
  if (IsOpen()) {
    // A listener that joins late hears of the open file first, as if it had been there at Open. It
    // is not in the list yet, so one that throws here is not registered.
    listener(Told(FileWrite::Kind::kOpened, Path(), 1, RecordCount()));
  }
  list.listeners.emplace_back(++list.last_id, std::move(listener));
  return TableSubscription(state_->listeners, list.last_id);
}

void MeasurementTable::SyncAlongside(std::function<void()> sync) {
  // Open files share the companion, so this also takes effect for a file opened earlier, and it
  // can be set while the table is closed.
  state_->companion->Set(std::move(sync));
}

void MeasurementTable::SyncSoon() {
  if (state_->file && state_->file->Writable()) state_->file->SyncSoon();
}

void MeasurementTable::TellListeners(const FileWrite& write) const {
  const auto& listeners = state_->listeners->listeners;
  // By index: a listener may end another's subscription meanwhile.
  for (std::size_t i = 0; i < listeners.size(); ++i) listeners[i].second(write);
}

void MeasurementTable::Notify(TableChange::Kind kind, std::int64_t first, std::int64_t count) {
  if (state_->changed) state_->changed(TableChange{kind, first, count});
}

void MeasurementTable::NotifyCursor() {
  Notify(TableChange::Kind::kCursorMoved, LiveCount() == 0 ? -1 : state_->row);
}

void MeasurementTable::HandInEdit() {
  State& s = *state_;
  // Storing the handed-in edit must not ask for it again.
  if (s.handing_in || !s.hand_in_edit) return;
  s.handing_in = true;
  // Reset by a destructor, so that the flag also falls when storing the edit throws; left set, it
  // would keep later edits from being handed in.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{s.handing_in};
  s.hand_in_edit();
}

void MeasurementTable::RequireOpen() const {
  if (!state_->file) ThrowInactive();
}

bool MeasurementTable::Writable() const { return IsOpen() && state_->file->Writable(); }

void MeasurementTable::RequireWritable() const {
  RequireOpen();
  if (!state_->file->Writable()) throw std::logic_error("the table is open for reading only");
}

// An edit or new row in which no field was set is dropped, so Append followed by a cursor move
// leaves no blank record behind.
void MeasurementTable::CompletePending() {
  if (state_->edit == EditState::kBrowse) return;
  if (state_->modified) {
    Post();
  } else {
    Cancel();
  }
}

int MeasurementTable::IndexOf(std::string_view name) const {
  int index = FieldIndex(name);
  if (index < 0) throw FieldNotFound(name);
  return index;
}

const FieldInfo& MeasurementTable::FieldAt(int index) const {
  const std::vector<FieldInfo>& fields = state_->file->Fields();  // open: checked by the caller
  // Position 0, the mark of a missing measurement field, arrives here as -1 and is refused like
  // one past the end.
  if (index < 0 || static_cast<std::size_t>(index) >= fields.size()) ThrowNoFieldAt(index);
  return fields[index];
}

std::string_view MeasurementTable::CurrentRecord() const {
  const State& s = *state_;
  // The buffer comes first, so reading a field during an edit or insert returns the value just
  // set. eof is not considered: past the end, the last row can still be read.
  if (s.edit != EditState::kBrowse) return s.edit_record;
  if (Rows().LiveCount() == 0) return {};
  return s.cache.Get(Rows().RecordAt(s.row));
}

void MeasurementTable::RequireEditing() const {
  RequireOpen();
  if (state_->edit == EditState::kBrowse) {
    throw TableError("Dataset not in edit or insert mode");
  }
}

}  // namespace ionlog
