// SPDX-License-Identifier: GPL-3.0-or-later
// The database writer thread.
#include "gather/row_writer.h"

#include <chrono>
#include <iterator>

namespace ionlog {
namespace {

// Commit packs a caller's rows, statuses and journal lines into a Turn on its own stack, queues
// its address and sleeps. One thread in Run takes the whole queue, joins it into one batch, stores
// it through CommitUntilStopped and writes each caller's share back into its Turn. mutex_ guards
// the queue, the committed flags and stopped_; store_ is used without it, by the constructor
// before the thread starts and afterwards by that thread alone. The stopping flag belongs to the
// owner and must be set before destruction, because the join waits for Run to leave its loop.
constexpr auto kStep = std::chrono::milliseconds(50);

}  // namespace

RowWriter::RowWriter(std::string conninfo, CentralLog& log, const std::atomic<bool>& stopping)
    : conninfo_(std::move(conninfo)), log_(log), stopping_(stopping) {
  OpenStore();  // the schema is ready, or the trouble shown, before the first row
  thread_ = std::thread([this] { Run(); });
}

RowWriter::~RowWriter() { thread_.join(); }

std::optional<std::vector<RowMessage>> RowWriter::Commit(std::vector<RowMessage> rows,
                                                        std::vector<BenchStatus> statuses,
                                                        std::vector<JournalMessage>* journal) {
  Turn turn{std::move(rows), std::move(statuses), {}, false, {}, {}};
  if (journal != nullptr) turn.journal = std::move(*journal);
  std::unique_lock lock(mutex_);
  waiting_.push_back(&turn);
  wake_.notify_one();
  // The queue holds a pointer to this local turn, so leaving earlier would let Run write into a
  // dead stack frame. stopped_ also frees callers whose turn was never taken.
  done_.wait(lock, [&] { return turn.committed || stopped_; });
  if (!turn.committed) return std::nullopt;
  if (journal != nullptr) {
    journal->clear();
    for (std::size_t i = 0; i < turn.journal.size(); ++i) {
      if (!turn.refused_lines[i]) journal->push_back(std::move(turn.journal[i]));
    }
  }
  std::vector<RowMessage> stored;
  // Order is kept: with three rows and refused = {false, true, false}, the first and third are
  // returned.
  for (std::size_t i = 0; i < turn.rows.size(); ++i) {
    if (!turn.refused[i]) stored.push_back(std::move(turn.rows[i]));
  }
  return stored;
}

bool RowWriter::OpenStore() {
  if (store_) return true;
  try {
    store_ = std::make_unique<MeasurementStore>(conninfo_);
    log_.TellOnce("writing to the database");
    return true;
  } catch (const DatabaseUnavailable& e) {
    log_.TellOnce(std::string("the database is unavailable: ") + e.what());
    return false;
  }
}

void RowWriter::Run() {
  while (true) {
    std::vector<Turn*> turns;
    {
      std::unique_lock lock(mutex_);
      // Only Commit notifies wake_, so setting stopping_ wakes nobody; the 50 ms limit is what
      // lets an idle thread notice it.
      wake_.wait_for(lock, kStep, [&] { return !waiting_.empty() || stopping_; });
      if (stopping_) break;
      // Emptying the queue under the lock lets callers that arrive during the commit gather for
      // the next batch.
      turns.swap(waiting_);
    }
    if (turns.empty()) continue;
    std::vector<RowMessage> rows;
    std::vector<BenchStatus> statuses;
    std::vector<JournalMessage> journal;
    for (Turn* turn : turns) {
      // The elements are moved but the turn's vectors keep their sizes, which later tell where
      // each share ends. No lock is needed, as the sleeping callers look only at committed.
      journal.insert(journal.end(), std::make_move_iterator(turn->journal.begin()),
                     std::make_move_iterator(turn->journal.end()));
      rows.insert(rows.end(), std::make_move_iterator(turn->rows.begin()),
                  std::make_move_iterator(turn->rows.end()));
      statuses.insert(statuses.end(), std::make_move_iterator(turn->statuses.begin()),
                      std::make_move_iterator(turn->statuses.end()));
    }
    const std::optional<Refused> refused = CommitUntilStopped(rows, statuses, journal);
    if (!refused) break;
    const std::vector<bool>& refused_rows = refused->rows;
    // Held until all turns are filled: a caller that sees committed returns, and its Turn is gone.
    std::lock_guard lock(mutex_);
    std::size_t at = 0;
    std::size_t line_at = 0;
    for (Turn* turn : turns) {
      const std::size_t lines = turn->journal.size();
      std::move(journal.begin() + static_cast<std::ptrdiff_t>(line_at),
                journal.begin() + static_cast<std::ptrdiff_t>(line_at + lines),
                turn->journal.begin());
      turn->refused_lines.assign(refused->lines.begin() + static_cast<std::ptrdiff_t>(line_at),
                                 refused->lines.begin() + static_cast<std::ptrdiff_t>(line_at + lines));
      line_at += lines;
      // Handed back: the turn's rows were moved out above, and it waits for them.
      const std::size_t count = turn->rows.size();
      std::move(rows.begin() + static_cast<std::ptrdiff_t>(at),
                rows.begin() + static_cast<std::ptrdiff_t>(at + count), turn->rows.begin());
      // Batch positions become turn positions: after a turn of 2 rows, at is 2, so refused batch
      // row 3 is row 1 of the next turn.
      turn->refused.assign(refused_rows.begin() + static_cast<std::ptrdiff_t>(at),
                           refused_rows.begin() + static_cast<std::ptrdiff_t>(at + count));
      at += count;
      turn->committed = true;
    }
    done_.notify_all();
  }
  std::lock_guard lock(mutex_);
  stopped_ = true;
  done_.notify_all();
}

// One transaction for rows, tried again while the database is away.
std::optional<RowWriter::Refused> RowWriter::CommitUntilStopped(
    const std::vector<RowMessage>& rows, const std::vector<BenchStatus>& statuses,
    const std::vector<JournalMessage>& journal) {
  Backoff backoff = GatherBackoff();
  while (!stopping_) {
    try {
      if (OpenStore()) {
        // Built anew for each attempt, so a failed one leaves no marks behind.
        Refused refused_all{std::vector<bool>(rows.size(), false),
                            std::vector<bool>(journal.size(), false)};
        for (const RefusedRow& refused : store_->Upsert(rows)) {
          refused_all.rows[refused.index] = true;
          const RowMessage& row = rows[refused.index];
          log_.Skipped("skipped row " + std::to_string(row.record) + " of bench \"" + row.bench +
                       "\": the database refused it: " + refused.reason);
        }
        for (const RefusedRow& refused : store_->UpsertStatuses(statuses)) {
          log_.Skipped("skipped the status of bench \"" + statuses[refused.index].bench +
                       "\": the database refused it: " + refused.reason);
        }
        if (!journal.empty()) {
          std::vector<RefusedRow> refused_lines;
          // A break is only logged; the lines that were not stored come back separately in
          // refused_lines.
          for (const JournalBreak& broken : store_->InsertJournal(journal, refused_lines)) {
            log_.TellOnce(JournalBreakText(broken));
          }
          for (const RefusedRow& refused : refused_lines) {
            refused_all.lines[refused.index] = true;
            const JournalMessage& line = journal[refused.index];
            log_.Skipped("skipped journal entry " + std::to_string(line.seq) + " of bench \"" +
                         line.bench + "\": the database refused it: " + refused.reason);
          }
        }
        return refused_all;
      }
    } catch (const DatabaseUnavailable& e) {
      // Dropping the store makes the next OpenStore connect again, and the whole unchanged batch
      // is then repeated.
      store_.reset();
      log_.TellOnce(std::string("the database is unavailable: ") + e.what());
    }
    backoff.Sleep(stopping_);
  }
  return std::nullopt;
}

}  // namespace ionlog
