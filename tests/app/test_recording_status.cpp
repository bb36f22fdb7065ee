// SPDX-License-Identifier: GPL-3.0-or-later
// The recording state's texts: Russian counts, and whether the meter answers
// as the polling worker's link texts tell it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/recording_status.h"

namespace ionlog {
namespace {

// Checks the wording of the recording state without a window or a meter. Counts are compared with
// the Russian plural form they need. The status object is then driven as a recording would drive
// it: Start, a series of stored rows and link texts, then Stop. After each step the full text, the
// title suffix and the silent flag must agree with each other.
TEST(RecordingStatusTest, CountsTakeTheRussianFormOfTheirNumber) {
  const struct {
    std::int64_t n;
    const char* text;
  } cases[] = {{0, "0 строк"},    {1, "1 строка"},   {2, "2 строки"},     {4, "4 строки"},
               {5, "5 строк"},    {11, "11 строк"},  {12, "12 строк"},    {14, "14 строк"},
               {21, "21 строка"}, {22, "22 строки"}, {111, "111 строк"}, {1001, "1001 строка"}};
  // The last digit picks the form: 1 takes the first, 2 to 4 the second, the rest the third.
  // Numbers ending in 11 to 14 take the third regardless, so 21 gives "строка" but 111 gives
  // "строк".
  for (const auto& c : cases) {
    EXPECT_EQ(RussianCount(c.n, {"строка", "строки", "строк"}), QString::fromUtf8(c.text)) << c.n;
  }
}

// The time shown is that of the first failure and stays through later ones. At 12:03:43 the text
// still says 12:03:40, and the worker's own "since 12:03:37" is not used. A port that comes back
// at 12:07:09 leaves the meter silent since 12:07:00, because no row has arrived yet.
TEST(RecordingStatusTest, TheMeterIsSilentFromTheFirstFailureUntilARowOrABlank) {
  struct Step {
    const char* status;  // nullptr: a row is stored
    const char* now;
    const char* link;    // what the text ends with
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"a row", {{nullptr, "12:00:03", "прибор отвечает"}}},
      {"no answer, then a row",
       {{"no answer", "12:03:40", "прибор не отвечает с 12:03:40"},
        {"no answer since 12:03:37", "12:03:43", "прибор не отвечает с 12:03:40"},
        {nullptr, "12:03:46", "прибор отвечает"}}},
      {"a bad reply, then the blank",
       {{"bad reply", "12:05:00", "прибор не отвечает с 12:05:00"},
        {" ", "12:05:03", "ждём ответа прибора"}}},
      {"the port lost and back",
       {{"port lost", "12:07:00", "порт потерян с 12:07:00"},
        {"port back", "12:07:09", "прибор не отвечает с 12:07:00"},
        {nullptr, "12:07:12", "прибор отвечает"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingStatus status;
    EXPECT_EQ(status.Text(), "");
    status.Start(QTime(12, 0, 0), 3);
    for (const Step& step : c.steps) {
      if (step.status == nullptr) {
        status.RowStored();
      } else {
        status.LinkStatus(step.status, QTime::fromString(step.now, "HH:mm:ss"));
      }
      EXPECT_TRUE(status.Text().startsWith("● Запись: "));
      EXPECT_TRUE(status.Text().contains(" с 12:00:00, интервал 3 с — "));
      EXPECT_TRUE(status.Text().endsWith(QString::fromUtf8(step.link))) << status.Text().toStdString();
      // Only the silent endings hold " с " before a time. The ending is searched rather than the
      // whole text, which always has " с 12:00:00" from the start of recording.
      EXPECT_EQ(status.MeterSilent(), QString::fromUtf8(step.link).contains(" с "));
      // The title carries the link text only while the meter is silent.
      EXPECT_EQ(status.TitleSuffix().endsWith(QString::fromUtf8(step.link)), status.MeterSilent());
    }
    status.Stop();
    EXPECT_EQ(status.Text(), "");
    EXPECT_EQ(status.TitleSuffix(), "");
  }
}

}  // namespace
}  // namespace ionlog
