// SPDX-License-Identifier: GPL-3.0-or-later
// A download's file name, made from a bench's name that any bench may choose:
// nothing that leaves the header, climbs out of a folder or hides the file.
#include <gtest/gtest.h>

#include "web/web_downloads.h"

namespace ionlog {
namespace {

TEST(WebDownloads, TheFileNameIsSafeWhateverTheBenchIsCalled) {
  struct Case {
    const char* bench;
    const char* file;
    const char* disposition;
  };
  const Case cases[] = {
      {"стенд 7", "стенд 7_2026-12-18T08-00-00.csv",
       "attachment; filename=\"______7_2026-12-18T08-00-00.csv\"; filename*=UTF-8''"
       "%D1%81%D1%82%D0%B5%D0%BD%D0%B4%207_2026-12-18T08-00-00.csv"},
      {"../../etc/passwd", "_.._etc_passwd_2026-12-18T08-00-00.csv",
       "attachment; filename=\"_.._etc_passwd_2026-12-18T08-00-00.csv\"; "
       "filename*=UTF-8''_.._etc_passwd_2026-12-18T08-00-00.csv"},
      {"a\"\r\nSet-Cookie: x=1; y", "a___Set-Cookie_ x=1_ y_2026-12-18T08-00-00.csv",
       "attachment; filename=\"a___Set-Cookie__x_1__y_2026-12-18T08-00-00.csv\"; "
       "filename*=UTF-8''a___Set-Cookie_%20x%3D1_%20y_2026-12-18T08-00-00.csv"},
      {" .. ", "bench_2026-12-18T08-00-00.csv",
       "attachment; filename=\"bench_2026-12-18T08-00-00.csv\"; "
       "filename*=UTF-8''bench_2026-12-18T08-00-00.csv"},
      {"C:\\lab|<1>*?%", "C__lab__1_____2026-12-18T08-00-00.csv",
       "attachment; filename=\"C__lab__1_____2026-12-18T08-00-00.csv\"; "
       "filename*=UTF-8''C__lab__1_____2026-12-18T08-00-00.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bench);
    const std::string file = DownloadFileName(c.bench, "2026-12-18T08:00:00", ".csv");
    EXPECT_EQ(file, c.file);
    EXPECT_EQ(AttachmentDisposition(file), c.disposition);
  }
}

}  // namespace
}  // namespace ionlog
