// SPDX-License-Identifier: GPL-3.0-or-later
// The publishing state kept beside a data file.
#include "records/publish_state.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "storage/file_io.h"

namespace ionlog {

// Keeps the publishing state as key=value lines in a small text file named after the data file.
// Loading gathers what the lines hold and then judges it once at the end: without a 36-character
// identity, or with a negative count, all of it gives way to a fresh state with a new UUID.
// Loading writes nothing, so a new identity lasts only once the caller saves it. Saving writes the
// whole text anew from the state it is given.
std::string PublishStatePath(const std::string& data_file) { return data_file + ".central"; }

std::string NewUuid() {
  std::random_device random;
  unsigned char bytes[16];
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // A UUID is 32 digits and 4 dashes: the 36 characters LoadPublishState asks for, and the closing
  // null fits.
  char text[40];
  std::snprintf(text, sizeof text,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

namespace {

// "a-b c-d ..." as ranges, each well formed; stops at the first that is not.
std::vector<RecordRange> ParseRanges(std::istringstream& value) {
  std::vector<RecordRange> ranges;
  std::int64_t first = 0;
  std::int64_t last = 0;
  char dash = 0;
  // Reading "1-5 9-7 12-14" gives 1-5 alone: 9-7 runs backwards, which ends the loop before 12-14
  // is reached.
  while (value >> first >> dash >> last && dash == '-' && first >= 1 && last >= first) {
    ranges.emplace_back(first, last);
  }
  return ranges;
}

std::string RangesText(const std::vector<RecordRange>& ranges) {
  std::string text;
  for (const auto& [first, last] : ranges) {
    if (!text.empty()) text += ' ';
    text += std::to_string(first) + "-" + std::to_string(last);
  }
  return text;
}

}  // namespace

PublishState LoadPublishState(const std::string& data_file) {
  PublishState state;
  std::ifstream in(PublishStatePath(data_file));
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    std::istringstream value(line.substr(equals + 1));
    if (key == "id") {
      value >> state.id;
    } else if (key == "sent" || key == "delivered") {
      value >> state.sent;
    } else if (key == "confirmed") {
      state.confirmed = ParseRanges(value);
    } else if (key == "journal") {
      value >> state.journal;
    } else if (key == "changed") {
      state.changed = ParseRanges(value);
    } else if (key == "stamps") {
      std::int64_t first = 0;
      std::int64_t sent_us = 0;
      char at = 0;
      // Pairs must ascend strictly by first record: "1@500 10@900 10@950" keeps the first two and
      // stops at the repeated 10.
      while (value >> first >> at >> sent_us && at == '@' && first >= 1 && sent_us >= 1 &&
             (state.stamps.empty() || first > state.stamps.back().first)) {
        state.stamps.emplace_back(first, sent_us);
      }
    }
  }
  // A missing file ends here too, as its identity is still empty.
  if (state.id.size() != 36 || state.sent < 0 || state.journal < 0) {
    // The values go by the order of the struct's members, so the last 0 is journal.
    state = PublishState{NewUuid(), 0, {}, {}, {}, 0};
  }
  return state;
}

void SavePublishState(const std::string& data_file, const PublishState& state) {
  std::string text = "id=" + state.id + "\nsent=" + std::to_string(state.sent) + "\n";
  // Parts with nothing in them are left out; a missing line loads as the same zero or empty list.
  if (state.journal > 0) text += "journal=" + std::to_string(state.journal) + "\n";
  if (!state.confirmed.empty()) text += "confirmed=" + RangesText(state.confirmed) + "\n";
  if (!state.changed.empty()) text += "changed=" + RangesText(state.changed) + "\n";
  if (!state.stamps.empty()) {
    text += "stamps=";
    for (const auto& [first, sent_us] : state.stamps) {
      text += std::to_string(first) + "@" + std::to_string(sent_us) + " ";
    }
    // Each pair left a blank behind it, so the last blank becomes the line's end.
    text.back() = '\n';
  }
  // The identity must survive a power cut: a file that lost it would come back
  // as another file and its rows would be stored twice.
  try {
    ReplaceFileWith(PublishStatePath(data_file), text);
  } catch (const IoError& e) {
    throw std::runtime_error("cannot write " + PublishStatePath(data_file) + ": " + e.what());
  }
}

}  // namespace ionlog
