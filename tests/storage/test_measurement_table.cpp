// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement table: the cursor over live rows, field access, edits,
// deletion, the view's change notices and suspended view updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>

#include "storage/file_io.h"
#include "storage/live_row_index.h"
#include "storage/measurement_table.h"
#include "storage/table_file.h"
#include "testlib_storage.h"

namespace ionlog {
namespace {

using test::ReadBytes;
using test::TempDir;

// Exercises MeasurementTable against real files in a temporary directory, then checks LiveRowIndex
// against a plain list. The fixture writes a file, marks records deleted through a separate handle
// and opens the table, so the tests start from known flags. Two numberings run throughout: rows
// count live records from 0, while records count from 1 and include deleted ones. Several tests
// read the file's bytes back, to show that what the table reports is also what was stored. Tests
// that inject write failures arm them just before the call under test and disarm them before
// reading the result.
constexpr char kInactive[] = "Operation cannot be performed on an inactive dataset";

// The table is a member, so one test can open, close and reopen it. OpenWithRows may run again in
// the same test, as long as the table is closed first.
class MeasurementTableTest : public ::testing::Test {
 protected:
  // A table file with rows N = 1..rows, of which the given records are marked
  // deleted, opened.
  void OpenWithRows(int rows, std::vector<int> deleted = {}) {
    // The flags are set and the handle closed before the table opens, so the table meets the
    // deletions at Open rather than as later changes. The numbers in deleted are record numbers
    // counted from 1.
    path_ = dir_.File("m.dbf");
    test::MakeMeasurementFile(path_, rows);
    auto file = OpenTableFile(path_);
    for (int n : deleted) file->MarkRecordDeleted(n);
    file->Close();
    table_.Open(path_);
  }

  // Walks the table with its own cursor, so it leaves the cursor past the end. Its call to First
  // is a move like others, and stores a changed pending edit.
  std::vector<std::string> ColumnN() {
    std::vector<std::string> values;
    for (table_.First(); !table_.Eof(); table_.Next()) values.push_back(table_.FieldText("N"));
    return values;
  }

  TempDir dir_;
  std::string path_;
  MeasurementTable table_;
};

using Strings = std::vector<std::string>;

// Of records 1 to 5, with 2 and 4 deleted, the live rows 0, 1 and 2 are records 1, 3 and 5.
// RecordCount still includes the deleted ones. Last stops on a row, and it takes one more Next to
// reach Eof.
TEST_F(MeasurementTableTest, CursorVisitsLiveRowsInFileOrder) {
  OpenWithRows(5, {2, 4});
  EXPECT_EQ(ColumnN(), (Strings{"1", "3", "5"}));
  EXPECT_EQ(table_.RecordCount(), 5);
  EXPECT_EQ(table_.LiveCount(), 3);
  table_.Last();
  EXPECT_FALSE(table_.Eof());
  EXPECT_EQ(table_.FieldText("N"), "5");
  EXPECT_EQ(table_.RowIndex(), 2);
  table_.Next();
  EXPECT_TRUE(table_.Eof());
  table_.MoveToRow(1);
  EXPECT_EQ(table_.FieldInteger("N"), 3);
  // A row beyond the end is clamped to the last live row, here row 2, which is record 5; it does
  // not throw.
  table_.MoveToRow(99);
  EXPECT_EQ(table_.FieldInteger("N"), 5);
}

// An open table with no live row accepts moves and stays at Eof with row index -1. Field reads
// then give an empty text, 0 or blank instead of throwing, so a caller can read without checking
// first.
TEST_F(MeasurementTableTest, TableWithoutLiveRowsIsAtItsStartAndPastItsEnd) {
  OpenWithRows(2, {1, 2});
  EXPECT_TRUE(table_.Eof());
  table_.First();
  EXPECT_TRUE(table_.Eof());
  table_.Last();
  EXPECT_TRUE(table_.Eof());
  EXPECT_EQ(table_.RowIndex(), -1);
  EXPECT_EQ(table_.FieldText("N"), "");
  EXPECT_EQ(table_.FieldIntegerAt(1), 0);
  EXPECT_TRUE(table_.FieldIsBlank("UNIT"));
}

// Queries on a closed table answer with neutral values, but moves throw. That is the difference
// from an open table without live rows, where First and Last succeed.
TEST_F(MeasurementTableTest, AClosedTableRefusesToMove) {
  EXPECT_FALSE(table_.IsOpen());
  EXPECT_EQ(table_.Level(), 3);
  EXPECT_EQ(table_.RecordCount(), 0);
  EXPECT_TRUE(table_.Eof());
  for (auto move : {&MeasurementTable::First, &MeasurementTable::Last, &MeasurementTable::Next}) {
    try {
      (table_.*move)();
      // Reached only when the move did not throw, which would otherwise pass unnoticed.
      ADD_FAILURE();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), kInactive);
    }
  }
  // A table that was open and then closed must refuse just like one never opened, and must forget
  // its path.
  OpenWithRows(1);
  table_.Close();
  EXPECT_THROW(table_.MoveToRow(0), std::runtime_error);
  EXPECT_EQ(table_.Path(), "");
}

// Names match regardless of case, as "ndev" shows, and positions count from 1. The table has 13
// fields, so position 14 is out of range.
TEST_F(MeasurementTableTest, FieldsByNameOrPositionAsTheGridShowsThem) {
  OpenWithRows(1);
  table_.First();
  EXPECT_EQ(table_.FieldText("N"), "1");
  EXPECT_EQ(table_.FieldText("ndev"), "12345");
  EXPECT_EQ(table_.FieldTextAt(1), "1");
  EXPECT_EQ(table_.FieldTextAt(5), "мг/дм³");
  EXPECT_EQ(table_.FieldText("T"), "21,5°C");
  EXPECT_EQ(table_.FieldText("NOTE"), "");  // two blanks
  EXPECT_TRUE(table_.FieldIsBlank("NOTE"));
  EXPECT_EQ(table_.FieldIntegerAt(2), 12345);
  EXPECT_EQ(table_.FieldIndex("VALUE"), 6);
  // FieldIndex answers -1 for an unknown name, whereas FieldText throws FieldNotFound with the
  // name in its message.
  EXPECT_EQ(table_.FieldIndex("REMARK"), -1);
  try {
    table_.FieldText("REMARK");
    ADD_FAILURE();
  } catch (const FieldNotFound& e) {
    EXPECT_NE(std::string(e.what()).find("REMARK"), std::string::npos);
  }
  EXPECT_THROW(table_.FieldTextAt(14), std::out_of_range);
}

// Reads the same fields through three paths: views of the current row, views of a row given by
// index, and single texts. They must agree on the stored bytes, including malformed ones.
TEST_F(MeasurementTableTest, FieldTextsOfAWholeRowReadAsOneByOne) {
  const std::vector<FieldDef> definitions = {
      {"I", FieldRequest::kInt32, 5, 0},  {"WIDE", FieldRequest::kInt64, 20, 0},
      {"F", FieldRequest::kFloat, 8, 2},  {"L", FieldRequest::kLogical, {}, {}},
      {"D", FieldRequest::kDate, {}, {}}, {"C", FieldRequest::kText, 40, {}}};
  // Bytes as other programs may have stored them, and the text each reads as.
  using Fields = std::array<std::string, 6>;
  // The first array of each pair is stored, the second is what must be read. Blank numbers read as
  // empty, but ones that don't parse as an integer read as 0: "  abc", a lone sign, " 1.5 ", and
  // 12345678901234567890, which exceeds a signed 64-bit integer. Leading zeros and a plus sign
  // vanish, so "  -07" reads "-7". Float fields keep their text apart from outer blanks, even
  // "abc". A logical "?" reads False, while an empty one stays empty. Text loses trailing blanks
  // but keeps leading and inner ones.
  const std::vector<std::pair<Fields, Fields>> rows = {
      {{"    7", "12345678901234567890", "    3.25", "T", "20100827", "  x  "},
       {"7", "0", "3.25", "True", "20100827", "  x"}},
      {{"00012", "  123456789012345678", "  -1.50 ", "t", "", ""},
       {"12", "123456789012345678", "-1.50", "True", "", ""}},
      {{" +5  ", " 1234567890123456789", "", "F", " 2010   ", "мг/дм³"},
       {"5", "1234567890123456789", "", "False", "2010", "мг/дм³"}},
      {{"   -0", "-9223372036854775808", "abc", "?", "", "abcdefgh"},
       {"0", "-9223372036854775808", "abc", "False", "", "abcdefgh"}},
      {{"  -07", "+0000000000000000042", "1", "", "", "abcdefghijklmnop "},
       {"-7", "42", "1", "", "", "abcdefghijklmnop"}},
      {{"  abc", "-", "", "", "", "abcdefghijklmnopq                 x"},
       {"0", "0", "", "", "", "abcdefghijklmnopq                 x"}},
      {{"", "+", "", "", "", std::string(39, 'y') + "z"},
       {"", "0", "", "", "", std::string(39, 'y') + "z"}},
      {{" 1.5 ", "7", "", "", "", " "}, {"0", "7", "", "", "", ""}},
      {{"-1234", "0", "", "", "", "a"}, {"-1234", "0", "", "", "", "a"}},
  };
  path_ = dir_.File("kinds.dbf");
  auto file = CreateTableFile(path_, definitions, 3);
  for (const auto& row : rows) {
    std::string record = file->BlankRecord();
    for (std::size_t i = 0; i < definitions.size(); ++i) {
      // Replaces exactly as many bytes as the value has, so the record keeps its length and a
      // short value is followed by the blanks of BlankRecord. A value longer than its field would
      // run into the next one.
      record.replace(static_cast<std::size_t>(file->Fields()[i].offset), row.first[i].size(),
                     row.first[i]);
    }
    file->AppendRecord(record);
  }
  file->Close();
  table_.Open(path_);

  // Every field, one twice, in an order of their own.
  const std::vector<int> positions = {2, 1, 6, 3, 4, 5, 1};
  // These are views, not copies, so each batch is compared before the table is called again.
  std::vector<std::string_view> texts(positions.size());
  std::vector<std::string_view> row_texts(positions.size());
  std::size_t row = 0;
  for (table_.First(); !table_.Eof(); table_.Next(), ++row) {
    const Fields& expected = rows[row].second;
    table_.FieldTextViewsAt(positions, texts);
    for (std::size_t i = 0; i < positions.size(); ++i) {
      EXPECT_EQ(texts[i], expected[positions[i] - 1]) << "row " << row << " field " << positions[i];
    }
    // Reads the row mirrored from the end while the cursor stays put: with 9 rows, row 0 is paired
    // with row 8 and row 4 with itself. The FieldTextAt checks below would fail if this call moved
    // the cursor.
    table_.RowTextViewsAt(static_cast<std::int64_t>(rows.size() - 1 - row), positions, row_texts);
    const Fields& mirrored = rows[rows.size() - 1 - row].second;
    for (std::size_t i = 0; i < positions.size(); ++i) {
      EXPECT_EQ(row_texts[i], mirrored[positions[i] - 1]) << "row from the end " << row;
    }
    for (int position : positions) {
      EXPECT_EQ(table_.FieldTextAt(position), expected[position - 1]);
    }
  }
  EXPECT_EQ(row, rows.size());
  table_.First();
  // One valid position does not rescue the request: with six fields, position 7 makes the whole
  // call throw.
  const std::vector<int> missing = {1, 7};
  EXPECT_THROW(table_.FieldTextViewsAt(missing, texts), std::out_of_range);
}

// A move stores a pending edit if a value was set, and drops it otherwise. Close differs: it
// discards even a changed edit, so a caller that wants to keep it must call Post or move first.
TEST_F(MeasurementTableTest, APendingEditIsStoredOnMoveWhenChangedAndDroppedOtherwise) {
  OpenWithRows(3);
  table_.First();
  table_.Edit();
  table_.SetField("NOTE", "Проба 1");
  EXPECT_TRUE(table_.Editing());
  EXPECT_EQ(table_.FieldText("NOTE"), "Проба 1");
  table_.Next();  // stores it
  EXPECT_FALSE(table_.Editing());
  // Taken after the one edit that must reach the disk. The four attempts that follow, namely an
  // unchanged edit, a cancelled one, an empty append and an edit cut off by Close, must leave the
  // file identical to this byte for byte.
  std::string stored = ReadBytes(path_);

  table_.Edit();  // unchanged: nothing written
  table_.Next();
  table_.Edit();
  table_.SetField("NOTE", "dropped");
  table_.Cancel();
  table_.Append();  // no value set: discarded by the move
  table_.First();
  table_.Edit();
  table_.SetField("NOTE", "never stored");
  table_.Close();  // discards
  EXPECT_EQ(ReadBytes(path_), stored);

  table_.Open(path_);
  table_.First();
  EXPECT_EQ(table_.FieldText("NOTE"), "Проба 1");
  // Still three rows, so the append without values left no record behind.
  EXPECT_EQ(table_.LiveCount(), 3);
  table_.Append();
  table_.SetField("N", std::int64_t{9});
  table_.First();  // stores the new row
  EXPECT_EQ(ColumnN(), (Strings{"1", "2", "3", "9"}));
}

// A refused SetField leaves the edit pending: after the unknown name and the bad number, the later
// values go into the same appended row. Numbers given as text may have blanks around them, and an
// empty text makes a number field blank.
TEST_F(MeasurementTableTest, SettingFieldsNeedsAnEditAndAValidValue) {
  OpenWithRows(1);
  EXPECT_THROW(table_.SetField("NOTE", "x"), std::runtime_error);
  table_.Append();
  EXPECT_THROW(table_.SetField("NOPE", "x"), FieldNotFound);
  EXPECT_THROW(table_.SetField("MODE", "abc"), std::invalid_argument);
  table_.SetField("MODE", " 42 ");
  table_.SetField("CHAN", "");
  table_.SetField("UNIT", std::int64_t{7});
  table_.Post();
  EXPECT_EQ(table_.FieldText("MODE"), "42");
  EXPECT_EQ(table_.FieldText("CHAN"), "");
  EXPECT_EQ(table_.FieldText("UNIT"), "7");
  EXPECT_EQ(table_.RowIndex(), 1);  // the stored row is current
}

// The messages are compared in full, so rewording one breaks this test. The unknown field arrives
// as FieldNotFound, which must therefore derive from TableError to be caught here.
TEST_F(MeasurementTableTest, MisuseIsReportedAsTheEnginesOwnError) {
  struct Case {
    const char* message;
    std::function<void(MeasurementTable&)> misuse;
  } const cases[] = {
      {kInactive,
       [](MeasurementTable& t) {
         t.Close();
         t.Last();
       }},
      {"Cannot perform this operation on an empty dataset",
       [](MeasurementTable& t) {
         // No Next is needed, because Delete makes the following row current; calling both would
         // skip every other row.
         for (t.First(); !t.Eof();) t.Delete();
         t.Edit();
       }},
      {"Dataset not in edit or insert mode", [](MeasurementTable& t) { t.SetField("NOTE", "x"); }},
      {"Dataset not in edit or insert mode",
       [](MeasurementTable& t) { t.SetFieldAt(1, std::int64_t{1}); }},
      {"Field not found: \"NOPE\"",
       [](MeasurementTable& t) {
         t.Append();
         t.SetField("NOPE", "x");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    OpenWithRows(2);
    try {
      c.misuse(table_);
      ADD_FAILURE();
    } catch (const TableError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The first case has already closed the table, so this also relies on a second Close being
    // accepted. In the last case it drops the pending append.
    table_.Close();
  }
}

// From rows 1, 2, 3, 4, deleting 2 makes 3 current. Deleting 4, which has no row after it, falls
// back to 3 and not to Eof. Eof comes only when no live row is left, and a further Delete then
// throws.
TEST_F(MeasurementTableTest, DeleteMakesTheNextRowCurrentOrThePreviousAfterTheLast) {
  OpenWithRows(4);
  table_.MoveToRow(1);
  table_.Delete();
  EXPECT_EQ(table_.FieldText("N"), "3");
  table_.Last();
  table_.Delete();
  EXPECT_EQ(table_.FieldText("N"), "3");
  EXPECT_FALSE(table_.Eof());
  EXPECT_EQ(ColumnN(), (Strings{"1", "3"}));
  EXPECT_EQ(table_.RecordCount(), 4);
  table_.First();
  table_.Delete();
  table_.Delete();
  EXPECT_TRUE(table_.Eof());
  EXPECT_THROW(table_.Delete(), std::runtime_error);
  table_.Close();
  std::string bytes = ReadBytes(path_);
  // Deletion sets the flag byte that starts each record and removes nothing. The header takes 449
  // bytes and a record 408, so the flags of the four records lie at 449, 857, 1265 and 1673.
  for (int n = 0; n < 4; ++n) EXPECT_EQ(bytes[449 + 408 * n], '*');
}

// The guards suspend view updates while they are in scope and nest by count. The end of the inner
// one must not resume anything; kResumed comes once, when the outer one ends.
TEST_F(MeasurementTableTest, NestedSuspensionsNotifyOnceWhenTheLastEnds) {
  OpenWithRows(6);
  int notified = 0;
  int resumed = 0;
  table_.SetObserver([&](const TableChange& change) {
    ++notified;
    if (change.kind == TableChange::Kind::kResumed) ++resumed;
  });
  table_.Next();
  EXPECT_EQ(notified, 1);
  {
    const ViewUpdateSuspension outer(table_);
    {
      const ViewUpdateSuspension inner(table_);
      EXPECT_TRUE(table_.ControlsDisabled());
      for (table_.First(); !table_.Eof();) table_.Delete();  // the grid's Clear
    }
    EXPECT_EQ(resumed, 0);
  }
  EXPECT_EQ(resumed, 1);
  EXPECT_FALSE(table_.ControlsDisabled());
  EXPECT_EQ(table_.LiveCount(), 0);
  EXPECT_EQ(table_.RecordCount(), 6);
}

// What the view is told, in order, for each kind of change.
TEST_F(MeasurementTableTest, EveryChangeIsToldAsItsKindAfterTheViewHandedInItsEdit) {
  using Kind = TableChange::Kind;
  // A comparable copy of a notice, so that a whole sequence can be checked with one ==.
  struct Told {
    Kind kind;
    std::int64_t first;
    std::int64_t count;
    bool operator==(const Told&) const = default;
  };
  std::vector<Told> told;
  std::vector<std::string> events;
  // Opened before the observer is set, so this open is not among the recorded notices.
  OpenWithRows(4);
  // The second callback lets the view hand in an edit it still holds. It must run before the table
  // tells of the change.
  table_.SetObserver(
      [&](const TableChange& c) {
        told.push_back({c.kind, c.first, c.count});
        events.push_back("told");
      },
      [&] { events.push_back("hand-in"); });
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<Told> expected;
    bool hands_in;
  };
  // The cases run in order on one table, each starting where the previous one left it. The append
  // makes a fifth row, index 4; deleting row 0 leaves four, so the clear reports 4 rows removed
  // and a cursor at -1. Writing a field of another row moves no cursor and asks for no hand-in.
  // Reordering the cases changes the expected numbers.
  const Case cases[] = {
      {"move", [&] { table_.MoveToRow(2); }, {{Kind::kCursorMoved, 2, 0}}, true},
      {"append",
       [&] {
         table_.Append();
         table_.SetField("N", std::int64_t{5});
         table_.Post();
       },
       {{Kind::kRowsAppended, 4, 1}, {Kind::kCursorMoved, 4, 0}},
       true},
      {"remark in another row",
       [&] { table_.SetRowField(1, "NOTE", "Проба"); },
       {{Kind::kRowChanged, 1, 1}},
       false},
      {"to the first row", [&] { table_.MoveToRow(0); }, {{Kind::kCursorMoved, 0, 0}}, true},
      {"delete",
       [&] { table_.Delete(); },
       {{Kind::kRowsRemoved, 0, 1}, {Kind::kCursorMoved, 0, 0}},
       true},
      {"clear",
       [&] { table_.DeleteAll(); },
       {{Kind::kRowsRemoved, 0, 4}, {Kind::kCursorMoved, -1, 0}},
       true},
      {"close", [&] { table_.Close(); }, {{Kind::kReset, 0, 0}}, true},
      {"open", [&] { table_.Open(path_); }, {{Kind::kReset, 0, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    told.clear();
    events.clear();
    c.act();
    EXPECT_EQ(told.size(), c.expected.size());
    EXPECT_TRUE(told == c.expected);
    // Looks at the first event only: a hand-in must come before any notice, and must be absent
    // where the case expects none.
    EXPECT_EQ(!events.empty() && events.front() == "hand-in", c.hands_in);
  }
  EXPECT_EQ(table_.RowIndex(), -1) << "no row left after the clear";
  EXPECT_EQ(table_.RecordCount(), 5);
}

// What the table's listeners are told of its file: every write, with the
// record's bytes before and after as the file holds them, to each listener in turn.
TEST_F(MeasurementTableTest, EveryListenerIsToldEachWriteWithTheBytesBeforeAndAfter) {
  using Kind = FileWrite::Kind;
  // Copies the record bytes into strings, so they can still be compared after the listener has
  // returned.
  struct Told {
    Kind kind;
    std::int64_t first;
    std::int64_t last;
    std::string before;
    std::string record;
    std::int64_t rows;
    bool operator==(const Told&) const = default;
  };
  // Takes a record number from 1 and reads the file itself, not the table. Record 3 starts at 449
  // + 408 * 2 = 1265.
  auto record_in_file = [&](std::int64_t n) {
    return ReadBytes(path_).substr(449 + 408 * static_cast<std::size_t>(n - 1), 408);
  };
  OpenWithRows(3);
  std::vector<std::string> order;
  std::vector<Told> told;
  // Subscribing to an open table calls the listener at once with kOpened and the record range,
  // here 1 to 3, so a listener need not ask for the current state.
  TableSubscription first = table_.Listen([&](const FileWrite& w) {
    order.push_back("first");
    told.push_back({w.kind, w.first, w.last, std::string(w.before), std::string(w.record), w.rows});
  });
  TableSubscription second = table_.Listen([&](const FileWrite&) { order.push_back("second"); });
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0] == (Told{Kind::kOpened, 1, 3, "", "", 0})) << "a file already open is told";

  struct Case {
    const char* what;
    std::function<void()> act;
    Kind kind;
    std::int64_t first;
    std::int64_t last;
    bool before;  // the record's bytes before the write are told
    bool record;  // its bytes after the write are told
    std::int64_t rows;
  };
  // Filled by the "clear" case and consumed by "restore", which therefore must come after it.
  std::vector<std::uint8_t> cleared;
  // Told ranges are record numbers, and rows counts the live rows affected. Record 1 is deleted
  // before the clear, so the clear covers records 1 to 4 but reports 3 rows, and the restore
  // covers just 2 to 4. Neither carries record bytes.
  const Case cases[] = {
      {"remark", [&] { table_.SetRowField(2, "NOTE", "Проба 7"); }, Kind::kRewritten, 3, 3, true,
       true, 0},
      {"append",
       [&] {
         table_.Append();
         table_.SetField("N", std::int64_t{4});
         table_.Post();
       },
       Kind::kAppended, 4, 4, false, true, 0},
      {"delete",
       [&] {
         table_.MoveToRow(0);
         table_.Delete();
       },
       Kind::kDeleted, 1, 1, true, false, 0},
      {"clear", [&] { cleared = table_.DeleteAll(); }, Kind::kCleared, 1, 4, false, false, 3},
      {"restore", [&] { table_.Restore(cleared); }, Kind::kRestored, 2, 4, false, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    told.clear();
    order.clear();
    // Must be read before the action overwrites the record. An appended record is not in the file
    // yet, since its number exceeds RecordCount, so it has no earlier bytes.
    const std::string before = c.first <= table_.RecordCount() ? record_in_file(c.first) : "";
    c.act();
    // Built after the action, because the new bytes are read back from the file as it now stands.
    const Told expected{c.kind,
                        c.first,
                        c.last,
                        c.before ? before : "",
                        c.record ? record_in_file(c.first) : "",
                        c.rows};
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0] == expected);
    // Guards against a notice that gives the same bytes twice, which would mean one side was
    // captured at the wrong moment.
    if (c.before && c.record) {
      EXPECT_NE(told[0].before, told[0].record);
    }
    EXPECT_EQ(order, (Strings{"first", "second"}));
  }
  EXPECT_NE(record_in_file(3).find("Проба 7"), std::string::npos);

  second.Stop();
  told.clear();
  order.clear();
  table_.Close();
  EXPECT_TRUE(told == (std::vector<Told>{{Kind::kClosed, 0, 0, "", "", 0}}));
  EXPECT_EQ(order, (Strings{"first"})) << "a listener that stopped is told nothing";
  // Declared outside the block so that the subscription survives the table it came from. Stop must
  // then cope with a table that no longer exists.
  TableSubscription outliving;
  {
    MeasurementTable gone;
    outliving = gone.Listen([](const FileWrite&) {});
  }
  outliving.Stop();  // after its table, harmlessly
}

// The hand-in callback writes to the table while a move or a delete is in progress. The write must
// land in the row it names and must not divert the operation that triggered it.
TEST_F(MeasurementTableTest, AnEditHandedInDuringAMoveIsStoredInItsOwnRow) {
  OpenWithRows(3);
  table_.SetObserver(nullptr, [&] { table_.SetRowField(0, "NOTE", "typed meanwhile"); });
  table_.Last();
  EXPECT_EQ(table_.RowIndex(), 2) << "the move goes where it was asked to";
  table_.First();
  EXPECT_EQ(table_.FieldText("NOTE"), "typed meanwhile");
  // Row 2 is record 3 as long as record 2 is live. Once row 1 is deleted, record 3 becomes row 1,
  // which is where the remark is looked for below.
  table_.SetObserver(nullptr, [&] { table_.SetRowField(2, "NOTE", "on the deleted row"); });
  table_.MoveToRow(1);
  table_.Delete();
  EXPECT_EQ(table_.LiveCount(), 2);
  EXPECT_EQ(table_.RowFieldText(0, 12), "typed meanwhile");
  EXPECT_EQ(table_.RowFieldText(1, 0), "3") << "the current row was deleted";
  EXPECT_EQ(table_.RowFieldText(1, 12), "on the deleted row") << "row 2 keeps its remark";
}

// Makes the first, second, third and then fourth write of a clear fail. Three blocks need three
// writes, so the fourth round meets no failure and clears the table. After each round the table's
// own count must match the flags on disk.
TEST_F(MeasurementTableTest, ClearingManyRowsLeavesAValidFileAtEveryWrite) {
  constexpr int kRows = 7000;  // three blocks of records
  OpenWithRows(kRows, {5, 2600});
  table_.Close();
  const std::string before = ReadBytes(path_);
  for (int failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE("write " + std::to_string(failing) + " fails");
    // Each round starts from the same bytes, because the previous one left rows marked deleted.
    test::WriteBytes(path_, before);
    table_.Open(path_);
    // Armed after Open, so counting begins with the writes of DeleteAll.
    FailNthWrite(failing);
    bool failed = false;
    try {
      table_.DeleteAll();
    } catch (const TableWriteError&) {
      failed = true;
    }
    // Zero turns the failure off, so that closing and the next round's setup are not hit by it.
    FailNthWrite(0);
    EXPECT_EQ(failed, failing <= 3);
    const std::int64_t left = table_.LiveCount();
    table_.Close();
    // What the table kept is what the file holds, and the file opens as it is.
    const std::string after = ReadBytes(path_);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, 32).substr(4, 4), before.substr(4, 4)) << "record count";
    std::int64_t live = 0;
    for (int n = 0; n < kRows; ++n) {
      // The deletion flag of record n + 1; the 407 bytes after it are the fields, which a clear
      // must leave alone.
      const std::size_t at = 449 + std::size_t(408) * n;
      ASSERT_TRUE(after[at] == '*' || after[at] == ' ');
      EXPECT_EQ(after.compare(at + 1, 407, before, at + 1, 407), 0) << "only flags change";
      if (after[at] == ' ') ++live;
    }
    EXPECT_EQ(live, left);
    // The failing block is partly marked, so rows stay live after a failure at any of the three
    // writes; only the undisturbed round ends with none.
    EXPECT_EQ(left > 0, failing <= 3) << "a failed block is marked half";
    table_.Open(path_);
    EXPECT_EQ(table_.LiveCount(), left);
    table_.Close();
  }
}

// A clear undone: exactly the rows it hid come back in their places, rows
// deleted before it stay deleted, and only the deletion flags were written.
TEST_F(MeasurementTableTest, RestoreUndoesAClearOfManyRowsAndNothingMore) {
  constexpr int kRows = 7000;  // three blocks of records
  OpenWithRows(kRows, {5, 2600});
  table_.Close();
  const std::string before = ReadBytes(path_);
  for (int failing = 0; failing <= 2; ++failing) {
    SCOPED_TRACE(failing == 0 ? "no write fails" : "write " + std::to_string(failing) + " fails");
    test::WriteBytes(path_, before);
    table_.Open(path_);
    std::vector<std::uint8_t> cleared = table_.DeleteAll();
    // One entry per record, with 1 for those this clear hid. Records 5 and 2600 were deleted
    // already and have no 1, giving 6998 of 7000; this is how Restore knows to leave them deleted.
    ASSERT_EQ(cleared.size(), std::size_t{kRows});
    EXPECT_EQ(std::count(cleared.begin(), cleared.end(), 1), kRows - 2);
    // Armed only now, so the writes of the clear are not counted. In the first round the argument
    // is 0 and nothing fails.
    FailNthWrite(failing);
    bool failed = false;
    try {
      table_.Restore(cleared);
    } catch (const TableWriteError&) {
      failed = true;
    }
    FailNthWrite(0);
    EXPECT_EQ(failed, failing > 0);
    const std::int64_t live = table_.LiveCount();
    if (failing == 0) {
      EXPECT_EQ(live, kRows - 2);
      // 6998 live rows are numbered 0 to 6997, and 6997 is kRows - 3.
      EXPECT_EQ(table_.RowIndex(), kRows - 3) << "the last row is current";
      // Rows 0 to 3 are records 1 to 4; with record 5 still deleted, row 4 is record 6.
      EXPECT_EQ(table_.RowFieldText(4, 0), "6") << "record 5 stays deleted";
      table_.Restore(cleared);  // twice is once
      EXPECT_EQ(table_.LiveCount(), live);
    } else {
      EXPECT_LT(live, kRows - 2) << "a failed block stays cleared";
    }
    table_.Close();
    const std::string after = ReadBytes(path_);
    if (failing == 0) {
      // Compares from byte 32 on, so the first 32 bytes of the header are outside this check.
      EXPECT_EQ(after.substr(32), before.substr(32)) << "the file as it was before the clear";
    }
    table_.Open(path_);
    EXPECT_EQ(table_.LiveCount(), live) << "what the table kept is what the file holds";
    table_.Close();
  }
}

// With records 10 and 150 deleted, row 9 is record 11 and row 297, the last of 298, is record 300.
// The second argument counts fields from 0, so NOTE is 12 here, though FieldTextAt counts from 1.
// A row past the end throws, unlike MoveToRow, which clamps.
TEST_F(MeasurementTableTest, RowFieldTextReadsAnyRowWithoutMovingTheCursor) {
  OpenWithRows(300, {10, 150});
  table_.MoveToRow(5);
  EXPECT_EQ(table_.RowFieldText(0, 0), "1");
  EXPECT_EQ(table_.RowFieldText(9, 0), "11");  // record 10 is deleted
  EXPECT_EQ(table_.RowFieldText(297, 0), "300");
  EXPECT_EQ(table_.RowFieldText(297, 6), "299,25");
  EXPECT_EQ(table_.RowIndex(), 5);
  table_.Edit();
  table_.SetField("NOTE", "typed");
  EXPECT_EQ(table_.RowFieldText(5, 12), "typed");  // the pending edit shows
  table_.Post();
  table_.MoveToRow(200);
  EXPECT_EQ(table_.RowFieldText(5, 12), "typed");
  EXPECT_THROW(table_.RowFieldText(298, 0), std::out_of_range);
}

// The fixture's table keeps the file open for writing meanwhile, so the read-only open must work
// alongside it. The refused Append must not have touched the file either.
TEST_F(MeasurementTableTest, ReadOnlyOpenWritesNothingAndRefusesEdits) {
  OpenWithRows(2);
  std::string before = ReadBytes(path_);
  MeasurementTable reader;
  reader.Open(path_, OpenMode::kReadOnly);  // beside the writer
  reader.Last();
  EXPECT_EQ(reader.FieldText("N"), "2");
  EXPECT_THROW(reader.Append(), std::logic_error);
  EXPECT_EQ(ReadBytes(path_), before);
}

// Runs the index beside a plain vector that does the same job the slow way. The seed is fixed, so
// a failing step can be repeated.
TEST(LiveRowIndex, AgreesWithAPlainListUnderRandomAppendsAndRemovals) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> flags(1000);
  for (auto& f : flags) f = random() % 4 != 0;
  LiveRowIndex index;
  index.Build(flags);
  std::vector<std::int64_t> reference;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    // Entry i of the reference is the record number, from 1, of live row i.
    if (flags[i]) reference.push_back(static_cast<std::int64_t>(i) + 1);
  }
  std::int64_t records = static_cast<std::int64_t>(flags.size());
  for (int step = 0; step < 3000; ++step) {
    // An empty reference forces an append, which also keeps the modulo below from dividing by
    // zero.
    if (random() % 3 == 0 || reference.empty()) {
      bool live = random() % 2;
      index.PushBack(live);
      // A deleted record takes a number too: after 1000 flags, pushing a dead and then a live
      // record gives the live one number 1002.
      ++records;
      if (live) reference.push_back(records);
    } else {
      std::size_t row = random() % reference.size();
      // Remove takes a row, not a record number. Later rows move down by one, as they do when the
      // vector entry is erased.
      index.Remove(static_cast<std::int64_t>(row));
      reference.erase(reference.begin() + static_cast<std::ptrdiff_t>(row));
    }
    ASSERT_EQ(index.LiveCount(), static_cast<std::int64_t>(reference.size()));
    if (!reference.empty()) {
      // A row, the same row again, and the rows after it, as a scan asks for them.
      std::size_t probe = random() % reference.size();
      // Reads one to three rows, fewer at the end of the list. The loop begins at probe again, so
      // a repeated lookup right after the first is covered as well.
      std::size_t until = std::min(reference.size(), probe + 1 + random() % 3);
      ASSERT_EQ(index.RecordAt(static_cast<std::int64_t>(probe)), reference[probe]);
      for (std::size_t row = probe; row < until; ++row) {
        ASSERT_EQ(index.RecordAt(static_cast<std::int64_t>(row)), reference[row]) << row;
      }
    }
  }
  // The steps probe a few rows each; this last pass compares the complete mapping.
  for (std::size_t row = 0; row < reference.size(); ++row) {
    ASSERT_EQ(index.RecordAt(static_cast<std::int64_t>(row)), reference[row]) << row;
  }
}

}  // namespace
}  // namespace ionlog
