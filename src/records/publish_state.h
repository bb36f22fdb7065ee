// SPDX-License-Identifier: GPL-3.0-or-later
// What a bench remembers beside each data file it publishes: the file's
// identity and how far the broker has acknowledged its rows, in a small text
// file "<data file>.central". The data file itself is never touched.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ionlog {

struct PublishState {
  std::string id;              // a random UUID, made when the file is first published
  std::int64_t delivered = 0;  // records 1..delivered were acknowledged by the broker
  // Delivered records stored anew or deleted since, not yet acknowledged again.
  std::vector<std::pair<std::int64_t, std::int64_t>> changed;
};

std::string PublishStatePath(const std::string& data_file);

// The state kept beside data_file; a new identity with nothing delivered when
// there is none or it cannot be read.
PublishState LoadPublishState(const std::string& data_file);
// Replaces the kept state at once (ReplaceFileWith: written aside, synced,
// renamed over it, its folder synced).
// Throws std::runtime_error when it cannot be written.
void SavePublishState(const std::string& data_file, const PublishState& state);

std::string NewUuid();

}  // namespace ionlog
