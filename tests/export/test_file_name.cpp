// SPDX-License-Identifier: GPL-3.0-or-later
// The extension rule of the save dialogs.
#include <gtest/gtest.h>

#include "export/file_name.h"

namespace ionlog {
namespace {

// Runs ReplaceExtension over a table of paths and compares each result. Only a dot after the last
// slash or backslash starts an extension, so "/home/lab.v2/report" gets ".dbf" appended and
// "a.b.c" loses just ".c". A trailing dot counts as an empty extension and is replaced, and the
// new extension brings its own dot.
TEST(ReplaceExtension, LastComponentDecides) {
  struct Case {
    const char* path;
    const char* extension;
    const char* result;
  } const cases[] = {
      {"/home/lab/report.txt", ".xls", "/home/lab/report.xls"},
      {"/home/lab/report.txt", ".dbf", "/home/lab/report.dbf"},
      {"/home/lab/report", ".xls", "/home/lab/report.xls"},
      {"/home/lab/report.xls", ".xls", "/home/lab/report.xls"},
      {"/home/lab/a.b.c", ".xls", "/home/lab/a.b.xls"},
      {"/home/lab.v2/report", ".dbf", "/home/lab.v2/report.dbf"},
      {"C:\\lab.v2\\report", ".dbf", "C:\\lab.v2\\report.dbf"},
      {"/home/lab/report.", ".xls", "/home/lab/report.xls"},
      {"/home/lab/Отчёт за май.txt", ".xls", "/home/lab/Отчёт за май.xls"},
      {"report", ".xls", "report.xls"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceExtension(c.path, c.extension), c.result) << c.path;
  }
}

}  // namespace
}  // namespace ionlog
