// SPDX-License-Identifier: GPL-3.0-or-later
// What a bench remembers beside each data file it publishes: the file's
// identity, how far its rows were sent and which of them the central store
// confirmed holding, how many of its journal's entries the store holds, in a small text file "<data file>.central". The data
// file itself is never touched.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ionlog {

// Records first..last.
using RecordRange = std::pair<std::int64_t, std::int64_t>;

struct PublishState {
  std::string id;         // a random UUID, made when the file is first published
  std::int64_t sent = 0;  // records 1..sent were published at least once
  // Records the gatherer confirmed it committed (its receipts), ascending and apart.
  std::vector<RecordRange> confirmed;
  // Records sent since stored anew or deleted, whose change is not yet confirmed.
  std::vector<RecordRange> changed;
  // When the records from .first on were first sent (sent_us), ascending: a
  // record sent again carries the same sent_us, so that the repeat changes
  // nothing in the central table. Records before the first entry carry 1.
  std::vector<std::pair<std::int64_t, std::int64_t>> stamps;
  // Journal entries 1..journal are in the central store (its receipts).
  std::int64_t journal = 0;
};

std::string PublishStatePath(const std::string& data_file);

// The state kept beside data_file; a new identity with nothing sent when
// there is none or it cannot be read. A file of an older program, whose
// "delivered" counted the broker's acknowledgements, reads as that many
// records sent and none confirmed: they are sent again until confirmed.
PublishState LoadPublishState(const std::string& data_file);
// Replaces the kept state at once (ReplaceFileWith: written aside, synced,
// renamed over it, its folder synced).
// Throws std::runtime_error when it cannot be written.
void SavePublishState(const std::string& data_file, const PublishState& state);

std::string NewUuid();

}  // namespace ionlog
