// SPDX-License-Identifier: GPL-3.0-or-later
// The table engine beside shapelib's dBase code, doing the same work in the
// same run: appending rows one at a time, opening and reading every field,
// copying the live rows. Also opening a table of a million rows against
// reading its bytes once with cat. The lab records: appending with the journal
// against the same appends without it, its bytes per row, and verify of a
// million journaled rows against sha256sum of both files. Prints times and
// ratios (ours / peer).
//   storage_bench [FOLDER] [ROWS]     FOLDER for the scratch files (default /tmp)
#include <shapefil.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "records/journal.h"
#include "records/journal_check.h"
#include "records/table_journal.h"
#include "storage/data_files.h"
#include "storage/table_file.h"
#include "support/measurements.h"

namespace {

using ionlog::MeasurementRecord;
using ionlog::MeasurementTable;

constexpr int kRepeats = 3;
// ShapelibAppend pairs these names by index with its widths and its texts, so the three lists must
// keep the same order.
const char* const kTextFields[] = {"UNIT",     "ION",  "VALUE", "T",   "DEV_TIME",
                                   "DEV_DATE", "TIME", "DATE",  "NOTE"};

// Best of kRepeats runs, in seconds; prepare runs untimed before each.
double Time(const std::function<void()>& prepare, const std::function<void()>& work) {
  // Larger than any real run, so the first run replaces it.
  double best = 1e300;
  for (int i = 0; i < kRepeats; ++i) {
    // Nothing is cleaned up after the last round, so the files made by the final work() stay on
    // disk. main relies on this when it measures the journal's size after timing the appends.
    prepare();
    auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// fsync acts on the file rather than on the handle that wrote it, so reopening after shapelib has
// closed the table still pushes its cached pages to disk. "r+b" opens for update without
// truncating. A file that cannot be opened is skipped silently.
void SyncFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) return;
  ::fsync(::fileno(f));
  std::fclose(f);
}

// The ratio is ours / peer, so below 1 means ours was faster: 0.5 s against 2.0 s prints 0.25. The
// peer may also be another run of this engine, as in the journal case.
void Report(const char* what, double ours, double peer, const char* peer_name) {
  std::printf("%-44s ours %8.3f s  %-18s %8.3f s  ratio %.2f\n", what, ours, peer_name, peer,
              ours / peer);
}

// --- ours ---

void OursAppend(const std::string& path, int rows, bool journaled = false) {
  ionlog::CreateTableFile(path, ionlog::MeasurementFieldDefinitions(), 3)->Close();
  MeasurementTable table;
  std::unique_ptr<ionlog::TableJournal> journal;
  // The journal is built on the table before Open, so it is already there when the file is opened
  // and the first row is appended. Declared after the table, it is also destroyed before it.
  if (journaled) journal = std::make_unique<ionlog::TableJournal>(table, "storage_bench");
  table.Open(path);
  for (int i = 0; i < rows; ++i)
    ionlog::AppendMeasurement(table, ionlog::test::SampleMeasurement(i));
  // Closing inside the timed work charges its cost to the append, as DBFClose does on the shapelib
  // side.
  table.Close();
}

std::size_t OursScan(const std::string& path) {
  MeasurementTable table;
  table.Open(path);
  std::size_t total = 0;
  const int fields = static_cast<int>(table.Fields().size());
  for (table.First(); !table.Eof(); table.Next()) {
    // Field positions count from 1 here, whereas shapelib counts from 0. The summed lengths are
    // returned so that main can tell whether anything was read.
    for (int f = 1; f <= fields; ++f) total += table.FieldTextAt(f).size();
  }
  return total;
}

void OursCopy(const std::string& from, const std::string& to) {
  MeasurementTable table;
  table.Open(from);
  table.CopyLiveRowsTo(to);
}

// --- shapelib ---

void ShapelibAppend(const std::string& path, int rows) {
  DBFHandle h = DBFCreate(path.c_str());
  // These four integers take field indexes 0 to 3, which is why the text fields below start at 4.
  for (const char* name : {"N", "NDEV", "MODE", "CHAN"}) DBFAddField(h, name, FTInteger, 5, 0);
  const int widths[] = {25, 25, 25, 25, 8, 8, 8, 8, 255};
  for (int f = 0; f < 9; ++f) DBFAddField(h, kTextFields[f], FTString, widths[f], 0);
  for (int i = 0; i < rows; ++i) {
    MeasurementRecord r = ionlog::test::SampleMeasurement(i);
    // The previous row's number is read back from the table rather than taken from i, so each
    // append after the first includes a read. Row 0 has no predecessor and gets 0 + 1 = 1; row 1
    // reads that 1 and writes 2.
    int last_n = i > 0 ? DBFReadIntegerAttribute(h, i - 1, 0) : 0;
    DBFWriteIntegerAttribute(h, i, 0, last_n + 1);
    DBFWriteIntegerAttribute(h, i, 1, r.ndev);
    DBFWriteIntegerAttribute(h, i, 2, r.mode);
    DBFWriteIntegerAttribute(h, i, 3, r.chan);
    const std::string* texts[] = {&r.unit,     &r.ion,  &r.value, &r.t,   &r.dev_time,
                                  &r.dev_date, &r.time, &r.date,  &r.note};
    // f = 0 writes UNIT to field 4 and f = 8 writes NOTE to field 12.
    for (int f = 0; f < 9; ++f) DBFWriteStringAttribute(h, i, 4 + f, texts[f]->c_str());
  }
  DBFClose(h);
}

std::size_t ShapelibScan(const std::string& path) {
  DBFHandle h = DBFOpen(path.c_str(), "rb");
  std::size_t total = 0;
  const int records = DBFGetRecordCount(h);
  const int fields = DBFGetFieldCount(h);
  for (int i = 0; i < records; ++i) {
    // The record count includes rows marked deleted, so they have to be skipped by hand.
    if (DBFIsRecordDeleted(h, i)) continue;
    // The returned pointer refers to a buffer that shapelib reuses, so the length is taken at once
    // and the pointer is not kept.
    for (int f = 0; f < fields; ++f) total += std::strlen(DBFReadStringAttribute(h, i, f));
  }
  DBFClose(h);
  return total;
}

void ShapelibCopy(const std::string& from, const std::string& to) {
  DBFHandle in = DBFOpen(from.c_str(), "rb");
  DBFHandle out = DBFCloneEmpty(in, to.c_str());
  const int records = DBFGetRecordCount(in);
  const int fields = DBFGetFieldCount(in);
  // Output rows are numbered apart from input rows so that deleted ones leave no gaps: if input
  // row 0 is deleted, rows 1 and 2 become 0 and 1.
  int written = 0;
  for (int i = 0; i < records; ++i) {
    if (DBFIsRecordDeleted(in, i)) continue;
    for (int f = 0; f < fields; ++f) {
      if (DBFIsAttributeNULL(in, i, f)) continue;
      if (DBFGetFieldInfo(in, f, nullptr, nullptr, nullptr) == FTInteger) {
        DBFWriteIntegerAttribute(out, written, f, DBFReadIntegerAttribute(in, i, f));
      } else {
        DBFWriteStringAttribute(out, written, f, DBFReadStringAttribute(in, i, f));
      }
    }
    ++written;
  }
  DBFClose(out);
  DBFClose(in);
}

// A table of `rows` rows written in large batches, every tenth row deleted.
void MakeLargeTable(const std::string& path, std::int64_t rows) {
  auto table = ionlog::CreateTableFile(path, ionlog::MeasurementFieldDefinitions(), 3);
  std::string record = table->BlankRecord();
  std::string batch;
  for (std::int64_t i = 0; i < rows; ++i) {
    // The first byte of a dBase record is its deletion mark, '*' for deleted and a space for live.
    // Rows 9, 19, 29 and so on are marked, 100,000 in a million.
    record[0] = i % 10 == 9 ? '*' : ' ';
    batch += record;
    // A batch goes out once it reaches 8 MiB (8 x 1,048,576 bytes); the second condition writes
    // the shorter remainder with the last row.
    if (batch.size() >= (8u << 20) || i + 1 == rows) {
      table->AppendRecords(batch);
      batch.clear();
    }
  }
  table->Close();
}

}  // namespace

int main(int argc, char** argv) {
  std::string base = argc > 1 ? argv[1] : "/tmp";
  const int rows = argc > 2 ? std::atoi(argv[2]) : 200000;
  std::string folder_template = base + "/ionlog-bench-XXXXXX";
  // mkdtemp replaces the X's in place, so the string holds the real folder name only after this
  // call.
  if (!::mkdtemp(folder_template.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = folder_template;
  auto file = [&dir](const char* name) { return dir + "/" + name; };
  // Removing a file that does not exist is not an error, so this also works before the first run.
  auto remove = [](const std::string& path) { std::filesystem::remove(path); };
  std::printf("%d rows, best of %d runs, files in %s\n\n", rows, kRepeats, dir.c_str());

  const std::string ours = file("ours.dbf");
  const std::string theirs = file("theirs.dbf");
  double ours_append = Time([&] { remove(ours); }, [&] { OursAppend(ours, rows); });
  double shp_append = Time([&] { remove(theirs); }, [&] { ShapelibAppend(theirs, rows); });
  double shp_append_sync = Time([&] { remove(theirs); },
                                [&] {
                                  ShapelibAppend(theirs, rows);
                                  SyncFile(theirs);
                                });
  Report("append one row at a time", ours_append, shp_append, "shapelib");
  // A journaled table has companion files beside it; all of them go, so that each run starts from
  // nothing.
  const auto remove_journaled = [&] {
    remove(ours);
    remove(ionlog::JournalPathOf(ours));
    remove(ours + ".central");
  };
  double journal_append = Time(remove_journaled, [&] { OursAppend(ours, rows, true); });
  Report("append one row at a time, with the journal", journal_append, ours_append,
         "without journal");
  std::printf("  journal: %.1f bytes per row\n",
              static_cast<double>(std::filesystem::file_size(ionlog::JournalPathOf(ours))) / rows);
  remove_journaled();
  OursAppend(ours, rows);  // the table the next cases read
  Report("  (peer also syncs once at close)", ours_append, shp_append_sync, "shapelib+fsync");

  // Both read the same file (ours) so the bytes are the same.
  std::size_t ours_total = 0;
  std::size_t shp_total = 0;
  double ours_scan = Time([] {}, [&] { ours_total = OursScan(ours); });
  double shp_scan = Time([] {}, [&] { shp_total = ShapelibScan(ours); });
  Report("open and read every field", ours_scan, shp_scan, "shapelib");
  if (ours_total == 0 || shp_total == 0) std::printf("  (nothing read?)\n");

  // A third of the rows deleted first, so the copy leaves them out.
  {
    // This block destroys the table before the copies below open the same file.
    MeasurementTable table;
    table.Open(ours);
    table.DisableControls();
    // The loop header has no step: a kept row is passed by Next, and for a deleted one the loop
    // depends on Delete to move the cursor.
    for (table.First(); !table.Eof();) {
      if (table.RowIndex() % 3 == 0) {
        table.Delete();
      } else {
        table.Next();
      }
    }
  }
  const std::string copy = file("copy.dbf");
  double ours_copy = Time([&] { remove(copy); }, [&] { OursCopy(ours, copy); });
  double shp_copy = Time([&] { remove(copy); }, [&] { ShapelibCopy(ours, copy); });
  double shp_copy_sync = Time([&] { remove(copy); },
                              [&] {
                                ShapelibCopy(ours, copy);
                                SyncFile(copy);
                              });
  Report("copy the live rows", ours_copy, shp_copy, "shapelib");
  Report("  (peer also syncs once at close)", ours_copy, shp_copy_sync, "shapelib+fsync");
  remove(ours);
  remove(theirs);
  remove(copy);

  // This size is fixed; the ROWS argument does not change the large-table cases.
  const std::int64_t large_rows = 1000000;
  const std::string large = file("large.dbf");
  MakeLargeTable(large, large_rows);
  const std::string cat = "cat '" + large + "' > /dev/null";
  if (std::system(cat.c_str()) != 0) return 1;  // warm the cache for both
  double cat_time = Time([] {},
                         [&] {
                           // The lambda returns nothing to Time, so a failed command ends the
                           // program instead of yielding a false time.
                           if (std::system(cat.c_str()) != 0) std::abort();
                         });
  std::int64_t live = 0;
  double open_time = Time([] {},
                          [&] {
                            MeasurementTable table;
                            table.Open(large);
                            live = table.LiveCount();
                          });
  char what[64];
  std::snprintf(what, sizeof what, "open %lld rows (count, live index)",
                static_cast<long long>(large_rows));
  Report(what, open_time, cat_time, "cat");
  // Every tenth row was marked deleted, so 1,000,000 - 100,000 = 900,000 must be live.
  if (live != large_rows - large_rows / 10)
    std::printf("  (wrong live count %lld)\n", static_cast<long long>(live));
  remove(large);

  // verify of a million journaled rows against hashing both files once.
  const std::string journaled = file("journaled.dbf");
  OursAppend(journaled, static_cast<int>(large_rows), true);
  const std::string sums = "sha256sum '" + journaled + "' '" + ionlog::JournalPathOf(journaled) +
                           "' > /dev/null";
  if (std::system(sums.c_str()) != 0) return 1;  // warm the cache for both
  double sum_time = Time([] {},
                         [&] {
                           if (std::system(sums.c_str()) != 0) std::abort();
                         });
  bool intact = false;
  // Each run overwrites intact, so the check below sees the last run's result.
  double verify_time = Time([] {}, [&] { intact = ionlog::CheckJournal(journaled).intact; });
  std::snprintf(what, sizeof what, "verify %lld journaled rows", static_cast<long long>(large_rows));
  Report(what, verify_time, sum_time, "sha256sum");
  if (!intact) std::printf("  (not intact)\n");
  remove(journaled);
  remove(ionlog::JournalPathOf(journaled));
  remove(journaled + ".central");
  // This removes a folder only when it is empty and throws otherwise, so every scratch file must
  // be gone by now.
  std::filesystem::remove(dir);
  return 0;
}
