// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli dump and export from outside: the same bytes as the builders give,
// errors on stderr with status 1, and the data file only read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "export/clipboard_text.h"
#include "export/grid_column.h"
#include "export/spreadsheet_text.h"
#include "storage/file_io.h"
#include "support/cli_on_data_file.h"
#include "support/export_fixtures.h"

namespace ionlog {
namespace {

using test::kCli;
using test::Measurement;
using test::ShellQuote;

using CliExport = test::CliOnDataFile;

// Runs the dump and export commands on data files and compares their status, output and files with
// what the builders give in this process. Each test fills a file through table_, then either
// closes it or keeps it open to act as the window beside the command. Tests about reading without
// writing also compare the data file's bytes before and after.
TEST_F(CliExport, DumpAndExportGiveTheBuildersBytes) {
  test::MakeDataFile(table_, host_, data_,
                     {Measurement(1, "a & b"), Measurement(2), Measurement(3)});
  // Deletes the second of the three rows, so that the comparison also covers a table with a
  // deletion.
  table_.First();
  table_.Next();
  table_.Delete();
  // Both expected texts are built while the table is still open, because the builders read from
  // it.
  const std::string clipboard = BuildClipboardText(DefaultGridColumns(), table_);
  const std::string document = BuildSpreadsheetText(DefaultGridColumns(), table_).Text();
  table_.Close();

  std::string dumped;
  ASSERT_EQ(Cli("dump " + ShellQuote(data_), &dumped), 0) << dumped;
  EXPECT_EQ(dumped, clipboard);

  const std::string xls = dir_.File("out.xls");
  std::string output;
  ASSERT_EQ(Cli("export " + ShellQuote(data_) + " " + ShellQuote(xls), &output), 0) << output;
  EXPECT_EQ(output, "");
  EXPECT_EQ(test::ReadBytes(xls), document);
  EXPECT_EQ(test::XmllintErrors(xls), "");
}

TEST_F(CliExport, Errors) {
  std::string output;
  EXPECT_EQ(Cli("dump " + ShellQuote(dir_.File("none.dbf")), &output), 1);
  EXPECT_NE(output.find("none.dbf"), std::string::npos) << output;

  test::MakeDataFile(table_, host_, data_, {});
  const std::string xls = dir_.File("out.xls");
  table_.Close();
  // The two commands treat an empty table differently: dump succeeds and prints nothing, while
  // export fails and must leave no file behind.
  EXPECT_EQ(Cli("dump " + ShellQuote(data_), &output), 0);
  EXPECT_EQ(output, "");  // as the copy button: nothing to copy
  EXPECT_EQ(Cli("export " + ShellQuote(data_) + " " + ShellQuote(xls), &output), 1);
  EXPECT_NE(output.find("nothing to export"), std::string::npos) << output;
  EXPECT_FALSE(test::Exists(xls));
}

// The files dump and export read, some of them hostile; each read by both
// commands as it is and while another process holds the data file's lock (as
// the window or a running poll does). Nothing is ever written to them.
TEST_F(CliExport, DumpAndExportNeverWriteWhatTheyRead) {
  test::MakeDataFile(table_, host_, data_, {Measurement(1), Measurement(2), Measurement(3)});
  table_.Close();
  const std::string good = test::ReadBytes(data_);
  // The byte offsets changed below rest on this layout: a 449-byte header, three records of 408
  // bytes and one end mark, 1674 bytes together.
  ASSERT_EQ(good.size(), 449u + 3 * 408 + 1);
  // Changes a copy, so every damaged variant starts from the same good bytes.
  auto with = [&good](auto change) {
    std::string bytes = good;
    change(bytes);
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    int rows;         // rows dumped; -1: "Invalid DBF file."
    int locked_rows;  // the same beside a writer, who is trusted with the count
  };
  // In a DBF header byte 4 starts the record count, bytes 8 and 9 hold the header length and bytes
  // 10 and 11 the record length, low byte first. So 0x10, 0x27 claims a header of 10000 bytes in a
  // file of 1674, and 0xA0 in byte 10 turns a record length of 408 (0x0198) into 416 (0x01A0). The
  // second record is then looked for at 449 + 416 = 865 instead of 857, 8 bytes into the row.
  const Case cases[] = {
      {"the system's own file", good, 3, 3},
      {"count behind, memo bit, old date",
       with([](std::string& b) { b[4] = 1, b[0] = '\x83', b[1] = 90; }), 3, 1},
      {"a record torn after the end mark", with([](std::string& b) { b += "  12"; }), 3, 3},
      {"header length past the end", with([](std::string& b) { b[8] = 0x10, b[9] = 0x27; }), -1,
       -1},
      // The second record read at the longer stride starts inside a row, not
      // at a flag: a trailing record like that is torn.
      {"record length larger than the fields", with([](std::string& b) { b[10] = 0xA0; }), 1, 1},
      {"no fields", with([](std::string& b) { b[8] = 33, b[9] = 0, b[32] = 0x0D; }), -1, -1},
  };
  const std::string xls = dir_.File("out.xls");
  for (const Case& c : cases) {
    for (bool locked : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (locked ? ", locked by another process" : ""));
      test::WriteBytes(data_, c.bytes);
      // Lives for one round of the loop only, and takes the lock after the case's bytes have been
      // written.
      File holder;
      if (locked) {
        ASSERT_EQ(holder.Open(data_, File::Access::kReadWrite, File::Creation::kOpenExisting), 0);
        ASSERT_TRUE(holder.TryLockExclusive());
      }
      // Clears the previous round's output, so that the checks on xls speak of this run alone.
      std::filesystem::remove(xls);
      std::string dumped;
      std::string output;
      const int dump_status = Cli("dump " + ShellQuote(data_), &dumped);
      const int export_status = Cli("export " + ShellQuote(data_) + " " + ShellQuote(xls), &output);
      // Checked ahead of the branch, so it holds for refused files as well as for readable ones.
      EXPECT_EQ(test::ReadBytes(data_), c.bytes);
      if (c.rows < 0) {
        EXPECT_EQ(dump_status, 1);
        EXPECT_NE(dumped.find("Invalid DBF file."), std::string::npos) << dumped;
        EXPECT_EQ(export_status, 1);
        EXPECT_NE(output.find("Invalid DBF file."), std::string::npos) << output;
        EXPECT_FALSE(test::Exists(xls));
      } else {
        EXPECT_EQ(dump_status, 0) << dumped;
        // One line is expected on top of the rows: the file whose count is behind gives 4 lines
        // when free and 2 when locked.
        EXPECT_EQ(std::count(dumped.begin(), dumped.end(), '\n'),
                  1 + (locked ? c.locked_rows : c.rows))
            << dumped;
        EXPECT_EQ(export_status, 0) << output;
        EXPECT_EQ(test::XmllintErrors(xls), "");
      }
    }
  }
}

TEST_F(CliExport, ReadersBesideTheWindowTakeTheRowsItHasStored) {
  // The table stays open to the end of the test, so the commands read the file while this process
  // still has it in use.
  test::MakeDataFile(table_, host_, data_, {Measurement(1), Measurement(2)});
  const std::string before = test::ReadBytes(data_);
  std::string dumped;
  ASSERT_EQ(Cli("dump " + ShellQuote(data_), &dumped), 0) << dumped;
  EXPECT_EQ(dumped, BuildClipboardText(DefaultGridColumns(), table_));
  const std::string xls = dir_.File("out.xls");
  std::string output;
  ASSERT_EQ(Cli("export " + ShellQuote(data_) + " " + ShellQuote(xls), &output), 0) << output;
  EXPECT_EQ(test::ReadBytes(xls), BuildSpreadsheetText(DefaultGridColumns(), table_).Text());
  EXPECT_EQ(test::ReadBytes(data_), before);
  // The window goes on storing rows: readers have them within a second.
  AppendMeasurement(table_, Measurement(3));
  // A new row need not be visible to other readers at once; without this wait the dump could still
  // show two rows.
  test::WaitUntilReadersSeeEveryRow(table_);
  ASSERT_EQ(Cli("dump " + ShellQuote(data_), &dumped), 0) << dumped;
  EXPECT_EQ(dumped, BuildClipboardText(DefaultGridColumns(), table_));
}

TEST_F(CliExport, AReadOnlyFileOfAnotherUser) {
  // Only root can switch to another user, and root itself would pass over the permission bits that
  // this test relies on.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  test::MakeDataFile(table_, host_, data_, {Measurement(1), Measurement(2)});
  const std::string clipboard = BuildClipboardText(DefaultGridColumns(), table_);
  table_.Close();
  // The output gets a folder of its own that everyone may write to. The data folder can only be
  // entered and listed by others, and the data file is read-only, so the other user can reach its
  // bytes but not change them.
  const std::string out_dir = dir_.File("out");
  std::filesystem::create_directory(out_dir);
  ::chmod(dir_.path().c_str(), 0755);
  ::chmod(out_dir.c_str(), 0777);
  ::chmod(data_.c_str(), 0444);
  const std::string before = test::ReadBytes(data_);
  // Clearing the supplementary groups matters too, since the process would otherwise keep those of
  // root.
  const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  std::string dumped;
  ASSERT_EQ(test::RunCommand(as_nobody + ShellQuote(kCli) + " dump " + ShellQuote(data_), &dumped),
            0)
      << dumped;
  EXPECT_EQ(dumped, clipboard);
  const std::string xls = out_dir + "/out.xls";
  std::string output;
  ASSERT_EQ(test::RunCommand(as_nobody + ShellQuote(kCli) + " export " + ShellQuote(data_) + " " +
                                 ShellQuote(xls),
                             &output),
            0)
      << output;
  EXPECT_EQ(test::XmllintErrors(xls), "");
  EXPECT_EQ(test::ReadBytes(data_), before);
}

// An export onto its own data file, whatever name reaches it, is refused
// before anything is written.
TEST_F(CliExport, ExportRefusesItsOwnDataFile) {
  test::MakeDataFile(table_, host_, dir_.File("a.dbf"), {Measurement(1), Measurement(2)});
  table_.Close();
  const std::string data = dir_.File("a.dbf");
  std::filesystem::create_hard_link(data, dir_.File("hard.dbf"));
  std::filesystem::create_symlink(data, dir_.File("link.xls"));
  const std::string before = test::ReadBytes(data);
  // Three of these four names differ from data as text yet lead to the same file, so comparing the
  // path strings would not be enough to refuse them.
  for (const std::string& target :
       {data, dir_.File("hard.dbf"), dir_.File("link.xls"), dir_.path() + "/./a.dbf"}) {
    SCOPED_TRACE(target);
    std::string output;
    EXPECT_EQ(Cli("export " + ShellQuote(data) + " " + ShellQuote(target), &output), 1);
    // The message must repeat the target as it was given, not the file that it resolves to.
    EXPECT_NE(output.find("Unable to create file \"" + target + "\""), std::string::npos) << output;
    EXPECT_EQ(test::ReadBytes(data), before);
    // A refused export must not have replaced the link with a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("link.xls")));
  }
  // The data file and its two links are the three entries; a leftover temporary or output file
  // would raise the number.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 3);
}

}  // namespace
}  // namespace ionlog
