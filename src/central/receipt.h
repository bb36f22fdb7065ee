// SPDX-License-Identifier: GPL-3.0-or-later
// The gatherer's receipts to a bench, on PREFIX/<bench>/receipts: after each
// commit, the records of one data file it committed (runs of records, each
// with the sent_us of the message committed); and a greeting when a gatherer
// starts listening, so that the bench sends again what is not yet confirmed
// (a broker that lost its state lost those rows with it). A bench counts a
// row delivered only when a receipt covers it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "central/journal_message.h"
#include "central/row_message.h"

namespace ionlog {

struct ReceiptRun {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t sent_us = 0;
  bool operator==(const ReceiptRun&) const = default;
};

struct Receipt {
  bool hello = false;     // a gatherer is listening anew: send again what is unconfirmed
  std::string data_file;  // the data file's identity; empty for a greeting
  std::vector<ReceiptRun> runs;
  // Journal entries first..last committed.
  std::vector<std::pair<std::int64_t, std::int64_t>> journal;
  bool operator==(const Receipt&) const = default;
};

std::string ReceiptTopic(std::string_view prefix, std::string_view bench);

// The receipts of committed rows: one per bench and data file, runs in record
// order (rows of one record and sent_us once), on the bench's topic.
struct AddressedReceipt {
  std::string bench;
  Receipt receipt;
};
std::vector<AddressedReceipt> ReceiptsOf(const std::vector<RowMessage>& committed);
// The receipts of committed journal lines: one per bench and data file.
std::vector<AddressedReceipt> ReceiptsOf(const std::vector<JournalMessage>& committed);

std::string ReceiptJson(const Receipt& receipt);
// Throws std::runtime_error for a message that is not a receipt.
Receipt ParseReceipt(std::string_view json);

}  // namespace ionlog
