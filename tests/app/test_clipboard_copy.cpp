// SPDX-License-Identifier: GPL-3.0-or-later
// The copy button's flow on the Qt clipboard: the text arrives as text in one
// piece, the grid is disabled meanwhile, and a failure changes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QWidget>
#include <string>
#include <vector>

#include "app/clipboard_copy.h"
#include "export/clipboard_text.h"
#include "export/grid_column.h"
#include "support/export_fixtures.h"
#include "support/qt/application.h"

namespace ionlog {
namespace {

using test::Measurement;

// Copies a small grid to the application's clipboard with CopyGridToClipboard and checks what was
// left behind. The fixture puts "before" on the clipboard first, so a copy that did nothing can be
// told from one that replaced the text. Make fills the table with the records a test needs. The
// tests then look at the clipboard and at whether the grid widget is enabled again.
class ClipboardCopy : public ::testing::Test {
 protected:
  ClipboardCopy() { QGuiApplication::clipboard()->setText("before"); }

  void Make(const std::vector<MeasurementRecord>& records) {
    test::MakeDataFile(table_, host_, dir_.File("data.dbf"), records);
  }

  static QString Clipboard() { return QGuiApplication::clipboard()->text(); }

  // Declared ahead of grid_ because Qt needs the application object before a widget is made, and
  // members are built in this order.
  QApplication& application_ = test::TestApplication();
  test::TempDir dir_;
  test::RecordingDataFileHost host_;
  MeasurementTable table_;
  QWidget grid_;
};

TEST_F(ClipboardCopy, TheClipboardReceivesTheTextAsText) {
  Make({Measurement(1, "Блокнот 1"), Measurement(2)});
  table_.MoveToRow(1);
  bool grid_enabled_during_copy = true;
  // Starts as true, so a copy that sends no table notification fails the check below.
  table_.SetObserver([&](const TableChange&) { grid_enabled_during_copy = grid_.isEnabled(); });

  CopyGridToClipboard(grid_, DefaultGridColumns(), table_);

  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasText());
  EXPECT_FALSE(data->hasHtml());
  const QString text = Clipboard();
  EXPECT_TRUE(text.startsWith(QString::fromUtf8("№ п/п\t№ Прибора\t")));
  EXPECT_TRUE(text.contains(QString::fromUtf8("\tNO₃ˉ\t1,25\tмг/дм³\t21,5°C\t")));
  EXPECT_TRUE(text.endsWith(QString::fromUtf8("\t27.08.10\t\t\r\n")));
  // One line end for the headings and one for each of the two records.
  EXPECT_EQ(text.count("\r\n"), 3);
  // BuildClipboardText reads the same table; with the observer still set, its notifications could
  // overwrite the flag recorded during the copy.
  table_.SetObserver(nullptr);
  EXPECT_EQ(text.toStdString(), BuildClipboardText(DefaultGridColumns(), table_));

  EXPECT_FALSE(grid_enabled_during_copy);
  EXPECT_TRUE(grid_.isEnabled());
  EXPECT_EQ(table_.RowIndex(), 0);
}

TEST_F(ClipboardCopy, NothingToCopyLeavesTheClipboard) {
  CopyGridToClipboard(grid_, DefaultGridColumns(), table_);  // no file open
  Make({});
  CopyGridToClipboard(grid_, DefaultGridColumns(), table_);  // no records
  EXPECT_EQ(Clipboard(), "before");
  EXPECT_TRUE(grid_.isEnabled());
}

TEST_F(ClipboardCopy, AFailureLeavesTheClipboardAndEnablesTheGrid) {
  Make({Measurement(1)});
  std::vector<GridColumn> columns = DefaultGridColumns();
  // The fourth column names a field the table lacks, behind three good ones.
  columns.insert(columns.begin() + 3, {"REMARK", "Примечание", 50});
  EXPECT_THROW(CopyGridToClipboard(grid_, columns, table_), FieldNotFound);
  EXPECT_EQ(Clipboard(), "before");
  EXPECT_TRUE(grid_.isEnabled());
}

}  // namespace
}  // namespace ionlog
