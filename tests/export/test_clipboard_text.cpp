// SPDX-License-Identifier: GPL-3.0-or-later
// The tab-separated copy of the table: layout byte for byte, column order,
// what counts as nothing to copy, and a field the table lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export/clipboard_text.h"
#include "export/grid_column.h"
#include "support/export_fixtures.h"

namespace ionlog {
namespace {

using test::Measurement;

// Compares, as whole strings in most tests, what BuildClipboardText makes from a list of grid
// columns and a table. The fixture owns the folder, the host and the table; Make fills the table,
// and a test may then delete rows, move the cursor or change the columns before it asks for the
// text. Each title and value, the last one included, is followed by a tab, and each line ends with
// CR LF.
const std::string kTitleLine =
    "№ п/п\t№ Прибора\t№ режима измерения\tКанал\tИон\tРезультат измерения\tРазмер- ность\t"
    "Темпе- ратура\tВремя_\tДата_\tВремя\tДата\tПояснения\t\r\n";

class ClipboardText : public ::testing::Test {
 protected:
  void Make(const std::vector<MeasurementRecord>& records) {
    test::MakeDataFile(table_, host_, dir_.File("data.dbf"), records);
  }

  test::TempDir dir_;
  test::RecordingDataFileHost host_;
  MeasurementTable table_;
};

// One tab closes the date, the next closes the empty note. Measurement(7) is the first record, so
// its N column reads 1: the number comes from the place in the table, not from the argument.
TEST_F(ClipboardText, OneRowGivesTwoLinesAndABlankNoteEndsWithTwoTabs) {
  Make({Measurement(7)});
  EXPECT_EQ(BuildClipboardText(DefaultGridColumns(), table_),
            kTitleLine +
                "1\t1207\t3\t3\tNO₃ˉ\t7,25\tмг/дм³\t21,5°C\t14:05:33\t27.08.10\t14:05:34\t27.08.10"
                "\t\t\r\n");
}

TEST_F(ClipboardText, RowsInTableOrderValuesUnchanged) {
  Make({Measurement(1, "Блокнот 1"), Measurement(2, "  lead\tand tab"), Measurement(3, "x")});
  // Two columns, yet the second row holds three tabs: the one inside the note is neither quoted
  // nor replaced.
  std::vector<GridColumn> columns = {{"NOTE", "Пояснения", 250}, {"N", "№", 30}};
  const std::string text = BuildClipboardText(columns, table_);
  EXPECT_EQ(text, "Пояснения\t№\t\r\nБлокнот 1\t1\t\r\n  lead\tand tab\t2\t\r\nx\t3\t\r\n");
}

TEST_F(ClipboardText, MovedAndHiddenColumns) {
  Make({Measurement(5, "note")});
  std::vector<GridColumn> columns = DefaultGridColumns();
  // NOTE dragged to the front, VALUE hidden.
  std::rotate(columns.begin(), columns.end() - 1, columns.end());
  // The rotation moved each other column one place to the right, so VALUE went from index 5 to 6.
  // The check below fails if a new default order makes this index hide something else.
  columns[6].visible = false;
  ASSERT_EQ(columns[6].field_name, "VALUE");
  EXPECT_EQ(
      BuildClipboardText(columns, table_),
      "Пояснения\t№ п/п\t№ Прибора\t№ режима измерения\tКанал\tИон\tРазмер- ность\t"
      "Темпе- ратура\tВремя_\tДата_\tВремя\tДата\t\r\n"
      "note\t1\t1207\t3\t1\tNO₃ˉ\tмг/дм³\t21,5°C\t14:05:33\t27.08.10\t14:05:34\t27.08.10\t\r\n");
}

TEST_F(ClipboardText, NothingToCopyWithoutRecords) {
  EXPECT_EQ(BuildClipboardText(DefaultGridColumns(), table_), "");  // closed
  Make({});
  EXPECT_EQ(BuildClipboardText(DefaultGridColumns(), table_), "");  // open, 0 records
}

TEST_F(ClipboardText, AllRowsDeletedGivesTheTitleLineAlone) {
  Make({Measurement(1), Measurement(2)});
  // The loop has no Next: it relies on Delete to bring the following row under the cursor and to
  // reach Eof after the last one.
  table_.First();
  while (!table_.Eof()) table_.Delete();
  EXPECT_EQ(BuildClipboardText(DefaultGridColumns(), table_), kTitleLine);
}

TEST_F(ClipboardText, TheRowsAreReadWithoutMovingTheCursorOrTellingTheView) {
  Make({Measurement(1), Measurement(2), Measurement(3)});
  table_.MoveToRow(2);
  int notices = 0;
  int hand_ins = 0;
  // Set after MoveToRow, so that the test's own cursor move is not counted.
  table_.SetObserver([&notices](const TableChange&) { ++notices; }, [&hand_ins] { ++hand_ins; });
  const std::string text = BuildClipboardText(DefaultGridColumns(), table_);
  // The title line and three rows; without this the checks below would also pass on a copy that
  // read nothing.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  EXPECT_EQ(table_.RowIndex(), 2);
  EXPECT_FALSE(table_.ControlsDisabled());
  EXPECT_EQ(notices, 0);
  EXPECT_EQ(hand_ins, 0);
}

TEST_F(ClipboardText, MissingFieldStopsTheCopy) {
  Make({Measurement(1), Measurement(2)});
  table_.MoveToRow(1);
  std::vector<GridColumn> columns = DefaultGridColumns();
  columns.push_back({"REMARK2", "Ещё", 40});
  try {
    BuildClipboardText(columns, table_);
    FAIL() << "no error";
  } catch (const FieldNotFound& e) {
    EXPECT_NE(std::string(e.what()).find("REMARK2"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(table_.ControlsDisabled());
  EXPECT_EQ(table_.RowIndex(), 1) << "the cursor is left alone";

  // With no row to copy the field is never looked up.
  table_.First();
  while (!table_.Eof()) table_.Delete();
  EXPECT_EQ(BuildClipboardText({{"REMARK2", "Ещё", 40}}, table_), "Ещё\t\r\n");
}

}  // namespace
}  // namespace ionlog
