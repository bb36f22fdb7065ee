// Writing the document to its file: replaced without a question, the byte-exact
// text, and the two failures the user must hear about.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "export/spreadsheet_file.h"
#include "export_fixtures.h"

namespace ionlog {
namespace {

std::string ErrorOf(const std::string& path, const std::string& text) {
  try {
    WriteSpreadsheetFile(path, text);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(SpreadsheetFile, ReplacesAnExistingFileWithTheTextUnchanged) {
  test::TempDir dir;
  const std::string path = dir.File("report.xls");
  test::WriteBytes(path, std::string(5000, 'o'));
  const std::string text = "<?xml version=\"1.0\"?>\r°C &amp;\r";
  WriteSpreadsheetFile(path, text);
  EXPECT_EQ(test::ReadBytes(path), text);
}

TEST(SpreadsheetFile, UnableToCreate) {
  test::TempDir dir;
  const std::string missing = dir.File("gone/report.xls");
  EXPECT_EQ(ErrorOf(missing, "x"), "Unable to create file \"" + missing + "\"");
  EXPECT_FALSE(test::Exists(missing));

  const std::string read_only = dir.File("locked.xls");
  test::WriteBytes(read_only, "old");
  ::chmod(read_only.c_str(), 0444);
  if (::geteuid() != 0) {  // root writes read-only files anyway
    EXPECT_EQ(ErrorOf(read_only, "new"), "Unable to create file \"" + read_only + "\"");
    EXPECT_EQ(test::ReadBytes(read_only), "old");
  }
}

TEST(SpreadsheetFile, AFullDiskIsReported) {
  if (!test::Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(ErrorOf("/dev/full", std::string(100000, 'x')),
            "Error while writing occurred. (Disk full?)");
}

}  // namespace
}  // namespace ionlog
