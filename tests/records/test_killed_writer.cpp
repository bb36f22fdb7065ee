// SPDX-License-Identifier: GPL-3.0-or-later
// A writer killed with SIGKILL while it stores rows or remarks: after the next
// open the journal and the data file agree.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "records/journal_check.h"
#include "records/table_journal.h"
#include "storage/data_files.h"
#include "support/files.h"
#include "support/measurements.h"
#include "testlib_records.h"

namespace ionlog {
namespace {

// Runs work(step) in a child for step 1, 2, ... telling the parent each step
// done, and kills it with SIGKILL once at least steps were done.
void KillAfter(int steps, const std::function<void(int)>& work) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    for (std::int32_t step = 1;; ++step) {
      work(step);
      if (::write(fds[1], &step, sizeof step) != sizeof step) ::_exit(1);
    }
  }
  ::close(fds[1]);
  std::int32_t done = 0;
  while (done < steps && ::read(fds[0], &done, sizeof done) == sizeof done) {
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fds[0]);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_GE(done, steps);
}

// Opens the file as the program would after the crash: nothing to report.
void ExpectAgreementAfterReopen(const std::string& path) {
  {
    MeasurementTable table;
    TableJournal journal(table, "ionlog-test");
    table.Open(path);
    EXPECT_EQ(journal.TakeFinding(), "");
  }
  const JournalCheck check = CheckJournal(path);
  EXPECT_TRUE(check.intact) << check.discrepancy;
}

TEST(KilledWriter, RowsStoredBeforeSigkillAreAllJournaledAfterReopen) {
  test::TempDir dir;
  const std::string path = dir.File("killed.dbf");
  test::MakeJournaledFile(path, 0);
  MeasurementTable table;
  auto journal = std::make_unique<TableJournal>(table, "ionlog-test");
  KillAfter(300, [&](int step) {
    if (step == 1) table.Open(path);
    AppendMeasurement(table, test::SampleMeasurement(step));
  });
  journal.reset();
  ExpectAgreementAfterReopen(path);
  std::int64_t journaled = 0;
  for (const JournalDetails& entry : test::JournalEntries(path)) journaled += entry["event"] == "row";
  EXPECT_GE(journaled, 300);
  EXPECT_EQ(journaled, CheckJournal(path).records);
}

TEST(KilledWriter, RemarksStoredBeforeSigkillAgreeAfterReopen) {
  test::TempDir dir;
  const std::string path = dir.File("killed.dbf");
  test::MakeJournaledFile(path, 20);
  MeasurementTable table;
  auto journal = std::make_unique<TableJournal>(table, "ionlog-test");
  KillAfter(200, [&](int step) {
    if (step == 1) table.Open(path);
    table.SetRowField(step % 19, "NOTE", "remark " + std::to_string(step));
  });
  journal.reset();
  ExpectAgreementAfterReopen(path);
}

}  // namespace
}  // namespace ionlog
