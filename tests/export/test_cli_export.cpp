// ionlog-cli dump and export from outside: the same bytes as the builders give,
// and errors on stderr with status 1.
#include <gtest/gtest.h>

#include <string>

#include "export/clipboard_text.h"
#include "export/grid_column.h"
#include "export/spreadsheet_text.h"
#include "export_fixtures.h"

namespace ionlog {
namespace {

using test::Measurement;
using test::ShellQuote;

const std::string kCli = std::string(IONLOG_BINARY_DIR) + "/tools/ionlog-cli/ionlog-cli";

class CliExport : public ::testing::Test {
 protected:
  int Cli(const std::string& args, std::string* output = nullptr) {
    return test::RunCommand(ShellQuote(kCli) + " " + args, output);
  }

  test::TempDir dir_;
  test::RecordingDataFileHost host_;
  MeasurementTable table_;
  const std::string data_ = dir_.File("ДАННЫЕ 1.DBF");
};

TEST_F(CliExport, DumpAndExportGiveTheBuildersBytes) {
  test::MakeDataFile(table_, host_, data_,
                     {Measurement(1, "a & b"), Measurement(2), Measurement(3)});
  table_.First();
  table_.Next();
  table_.Delete();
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
  EXPECT_EQ(Cli("dump " + ShellQuote(data_), &output), 0);
  EXPECT_EQ(output, "");  // as the copy button: nothing to copy
  EXPECT_EQ(Cli("export " + ShellQuote(data_) + " " + ShellQuote(xls), &output), 1);
  EXPECT_NE(output.find("nothing to export"), std::string::npos) << output;
  EXPECT_FALSE(test::Exists(xls));

  // The window holds the file: another process cannot open it.
  table_.Open(data_);
  AppendMeasurement(table_, Measurement(1));
  EXPECT_EQ(Cli("export " + ShellQuote(data_) + " " + ShellQuote(xls), &output), 1);
  EXPECT_NE(output.find("Unable to open file"), std::string::npos) << output;
}

}  // namespace
}  // namespace ionlog
