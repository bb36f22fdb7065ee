// SPDX-License-Identifier: GPL-3.0-or-later
// Receipts as JSON: {"data_file":"<uuid>","rows":[[first,last,sent_us],...]},
// {"data_file":"<uuid>","journal":[[first,last],...]} or {"hello":true}.
#include "central/receipt.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <tuple>

namespace ionlog {

// Makes the receipts that tell a bench which rows and journal entries were committed, and converts
// them to and from JSON. Both ReceiptsOf overloads group the committed messages by bench and data
// file in a map, sort each group and fold neighbouring numbers into runs. The map also orders the
// receipts by bench, then data file. ParseReceipt checks each run before storing it, so a parsed
// run starts at 1 or later and does not end before it starts.
std::string ReceiptTopic(std::string_view prefix, std::string_view bench) {
  return std::string(prefix) + "/" + TopicLevel(bench) + "/receipts";
}

std::vector<AddressedReceipt> ReceiptsOf(const std::vector<RowMessage>& committed) {
  std::map<std::pair<std::string, std::string>, std::vector<std::pair<std::int64_t, std::int64_t>>>
      records;
  for (const RowMessage& row : committed) {
    records[{row.bench, row.data_file}].emplace_back(row.record, row.sent_us);
  }
  std::vector<AddressedReceipt> receipts;
  for (auto& [key, list] : records) {
    // Sorting by sent_us first puts records that can share a run side by side. Records 1, 2 and 4
    // sent at 100 and record 3 sent at 200 give the runs 1-2 and 4-4 at 100, then 3-3 at 200.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      return std::tie(a.second, a.first) < std::tie(b.second, b.first);
    });
    // A repeated pair would not extend the run, as last + 1 is already past it, and would start a
    // second run for the same record.
    list.erase(std::unique(list.begin(), list.end()), list.end());
    Receipt receipt;
    receipt.data_file = key.second;
    for (const auto& [record, sent_us] : list) {
      if (!receipt.runs.empty() && receipt.runs.back().sent_us == sent_us &&
          receipt.runs.back().last + 1 == record) {
        receipt.runs.back().last = record;
      } else {
        receipt.runs.push_back({record, record, sent_us});
      }
    }
    // Back from sent_us order to record order. A record committed with two different sent_us
    // values stays in two runs, so runs may overlap.
    std::sort(receipt.runs.begin(), receipt.runs.end(),
              [](const ReceiptRun& a, const ReceiptRun& b) { return a.first < b.first; });
    receipts.push_back({key.first, std::move(receipt)});
  }
  return receipts;
}

std::vector<AddressedReceipt> ReceiptsOf(const std::vector<JournalMessage>& committed) {
  std::map<std::pair<std::string, std::string>, std::vector<std::int64_t>> entries;
  for (const JournalMessage& line : committed) {
    entries[{line.bench, line.data_file}].push_back(line.seq);
  }
  std::vector<AddressedReceipt> receipts;
  for (auto& [key, seqs] : entries) {
    std::sort(seqs.begin(), seqs.end());
    Receipt receipt;
    receipt.data_file = key.second;
    for (const std::int64_t seq : seqs) {
      // Using >= rather than == also absorbs duplicates: 3, 4, 4, 5 becomes 3-5, while a following
      // 7 starts a new run. The sorted order keeps the run's end from moving back.
      if (!receipt.journal.empty() && receipt.journal.back().second + 1 >= seq) {
        receipt.journal.back().second = seq;
      } else {
        receipt.journal.emplace_back(seq, seq);
      }
    }
    receipts.push_back({key.first, std::move(receipt)});
  }
  return receipts;
}

std::string ReceiptJson(const Receipt& receipt) {
  if (receipt.hello) return R"({"hello":true})";
  nlohmann::ordered_json json{{"data_file", receipt.data_file}};
  if (!receipt.journal.empty()) {
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& [first, last] : receipt.journal) entries.push_back({first, last});
    json["journal"] = entries;
  }
  // A receipt with neither kind still gets an empty "rows", because ParseReceipt refuses one that
  // has neither array.
  if (!receipt.runs.empty() || receipt.journal.empty()) {
    nlohmann::json runs = nlohmann::json::array();
    for (const ReceiptRun& run : receipt.runs) runs.push_back({run.first, run.last, run.sent_us});
    json["rows"] = runs;
  }
  return json.dump();
}

Receipt ParseReceipt(std::string_view json) {
  const nlohmann::json object = nlohmann::json::parse(json, nullptr, false);
  // With exceptions turned off, text that is not JSON parses to a discarded value, which is no
  // object and so is refused here as well.
  if (!object.is_object()) throw std::runtime_error("a receipt is not a JSON object");
  Receipt receipt;
  if (object.value("hello", false) == true) {
    receipt.hello = true;
    return receipt;
  }
  const auto data_file = object.find("data_file");
  const auto rows = object.find("rows");
  const auto journal = object.find("journal");
  const bool has_rows = rows != object.end() && rows->is_array();
  const bool has_journal = journal != object.end() && journal->is_array();
  // One array is enough. A "rows" or "journal" of another type counts as absent, so it is ignored
  // when the other one is an array.
  if (data_file == object.end() || !data_file->is_string() || !(has_rows || has_journal)) {
    throw std::runtime_error("a receipt without \"data_file\" and \"rows\" or \"journal\"");
  }
  receipt.data_file = data_file->get<std::string>();
  if (has_journal) {
    for (const nlohmann::json& run : *journal) {
      // The size is tested before the elements are indexed, since reading past the end of a const
      // array is undefined. A number written as 1.0 is not an integer here and is refused.
      if (!run.is_array() || run.size() != 2 || !run[0].is_number_integer() ||
          !run[1].is_number_integer() || run[0].get<std::int64_t>() < 1 ||
          run[1].get<std::int64_t>() < run[0].get<std::int64_t>()) {
        throw std::runtime_error("a receipt's journal run is not [first, last] of entries");
      }
      receipt.journal.emplace_back(run[0].get<std::int64_t>(), run[1].get<std::int64_t>());
    }
  }
  if (!has_rows) return receipt;
  for (const nlohmann::json& run : *rows) {
    if (!run.is_array() || run.size() != 3 || !run[0].is_number_integer() ||
        !run[1].is_number_integer() || !run[2].is_number_integer()) {
      throw std::runtime_error("a receipt's run is not [first, last, sent_us]");
    }
    const ReceiptRun parsed{run[0].get<std::int64_t>(), run[1].get<std::int64_t>(),
                            run[2].get<std::int64_t>()};
    // A single record has first equal to last; record numbers start at 1.
    if (parsed.first < 1 || parsed.last < parsed.first) {
      throw std::runtime_error("a receipt's run is not of records first <= last");
    }
    receipt.runs.push_back(parsed);
  }
  return receipt;
}

}  // namespace ionlog
