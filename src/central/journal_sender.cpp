// SPDX-License-Identifier: GPL-3.0-or-later
// Following a journal and keeping its lines until the central store has them.
#include "central/journal_sender.h"

#include <cerrno>
#include <cstring>

#include "central/journal_message.h"
#include "records/journal.h"

namespace ionlog {
namespace {

// Lines read and not confirmed, at most: a store away for long does not
// make the bench hold the whole journal in memory; the rest is read later.
constexpr std::size_t kMostWaiting = 5000;
// Bytes asked for in one read; a longer line gathers in partial_ over several.
constexpr std::size_t kChunk = 1 << 16;

}  // namespace

void JournalSender::Switch(const std::string& data_file, const std::string& id,
                           std::int64_t confirmed) {
  path_ = data_file.empty() ? std::string() : JournalPathOf(data_file);
  id_ = id;
  file_.Close();
  offset_ = 0;
  partial_.clear();
  at_end_ = path_.empty();
  reader_ = JournalReader();
  user_.clear();
  host_.clear();
  lines_ = 0;
  confirmed_.Clear();
  confirmed_.Add(1, confirmed);
  waiting_.clear();
  sent_ = 0;
}

std::string JournalSender::Read() {
  if (path_.empty()) return {};
  if (!file_.IsOpen()) {
    const int error = file_.Open(path_, File::Access::kReadOnly, File::Creation::kOpenExisting);
    at_end_ = error == ENOENT;  // none yet: nothing to send
    if (at_end_) return {};
    if (error != 0) return "cannot read " + path_ + ": " + std::strerror(error);
  }
  try {
    std::string chunk(kChunk, '\0');
    // Tested between chunks, so the lines of one chunk may carry waiting_ past the limit.
    while (waiting_.size() < kMostWaiting) {
      const std::size_t read = file_.ReadAt(chunk.data(), chunk.size(), offset_);
      at_end_ = read == 0;
      if (at_end_) break;
      offset_ += static_cast<std::int64_t>(read);
      partial_.append(chunk.data(), read);
      std::size_t start = 0;
      for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos;
           start = end + 1) {
        Take(std::string_view(partial_).substr(start, end - start));
      }
      // An unfinished last line stays for the next read: "a\nb\nc" hands over a and b and keeps
      // "c".
      partial_.erase(0, start);
    }
  } catch (const IoError& e) {
    file_.Close();
    // Goes back to the start of the unfinished line: offset 100 with 8 bytes kept becomes 92.
    // Lines already taken are not read again, so lines_ stays right.
    offset_ -= static_cast<std::int64_t>(partial_.size());
    partial_.clear();
    return "cannot read " + path_ + ": " + e.what();
  }
  return {};
}

void JournalSender::Take(std::string_view line) {
  const JournalDetails entry = reader_.Read(line);
  // Counts every line, entry or not, confirmed or not, because the count is the sequence number.
  ++lines_;
  // Done before the confirmed test: later unsent lines need the session's user and host even when
  // its "opened" line is already stored.
  if (entry.is_object() && entry.value("event", JournalDetails()) == "opened") {
    user_ = entry.value("user", std::string());
    host_ = entry.value("host", std::string());
  }
  if (confirmed_.Contains(lines_)) return;
  JournalMessage message;
  message.bench = bench_;
  message.data_file = id_;
  message.seq = lines_;
  if (entry.is_object()) {
    message.utc = entry.value("utc", std::string());
    message.local = entry.value("local", std::string());
  }
  message.user = user_;
  message.host = host_;
  message.line = std::string(line);
  waiting_.emplace_back(lines_, JournalMessageJson(message));
}

const std::pair<std::int64_t, std::string>* JournalSender::Next() const {
  return sent_ < waiting_.size() ? &waiting_[sent_] : nullptr;
}

bool JournalSender::Confirm(const std::vector<std::pair<std::int64_t, std::int64_t>>& runs) {
  const std::int64_t before = Confirmed();
  // Capped at the lines read so far, so a receipt cannot mark a line that is still unread.
  for (const auto& [first, last] : runs) confirmed_.Add(first, std::min(last, lines_));
  while (!waiting_.empty() && confirmed_.Contains(waiting_.front().first)) {
    waiting_.pop_front();
    // sent_ is an index into waiting_ and moves with it: with 4, 5, 6 waiting and sent_ 2,
    // removing 4 makes it 1, still pointing at 6.
    if (sent_ > 0) --sent_;
  }
  return Confirmed() != before;
}

}  // namespace ionlog
