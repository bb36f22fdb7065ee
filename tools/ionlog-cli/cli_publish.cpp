// SPDX-License-Identifier: GPL-3.0-or-later
// --publish for poll, notebook and publish: a RowPublisher following the data
// file, its news on stderr, and how many rows the central store lacks when
// they pile up.
#include "cli_publish.h"

#include <cstdio>

#include "central/row_publisher.h"
#include "cli_mqtt.h"
#include "platform/account.h"

namespace ionlog::cli {
namespace {

// Passes the writes of a data file to a RowPublisher and tells on stderr how far the central store
// has come. StartPublishing builds the publisher's options and returns the object, or nullptr
// without a URL. Writes reach the publisher through its Follow, whether they come from an open
// table or from the single opening that FollowFile makes up. Finish then waits for delivery and
// reports the outcome.
class CliPublishing : public Publishing {
 public:
  explicit CliPublishing(PublisherOptions options) : publisher_(std::move(options)) {}

  void Follow(MeasurementTable& table) override {
    // The callback keeps this, so the object must stay where it is while subscribed;
    // StartPublishing holds it by pointer.
    subscription_ = table.Listen([this](const FileWrite& write) { publisher_.Follow(write); });
  }

  void FollowFile(const std::string& path, std::int64_t records) override {
    FileWrite opened;
    opened.kind = FileWrite::Kind::kOpened;
    opened.path = path;
    // A file of 300 records is announced as opened with last = 300.
    opened.last = records;
    publisher_.Follow(opened);
  }

  bool Finish(std::chrono::seconds within) override {
    if (publisher_.WaitAllDelivered(within)) {
      std::fprintf(stderr, "publish: every row delivered: the central store holds them all\n");
      return true;
    }
    const std::int64_t waiting = publisher_.Undelivered();
    // The count covers rows only, so it can be 0 although the wait failed; then changes or journal
    // entries are still on their way.
    const std::string left = waiting > 0 ? WaitingRowsText(waiting)
                                         : "changes or journal entries not yet in the central store";
    std::fprintf(stderr,
                 "publish: %s; they are published first at the next run on this data file (or by "
                 "ionlog-cli publish)\n",
                 left.c_str());
    return false;
  }

 private:
  RowPublisher publisher_;
  TableSubscription subscription_;  // ends before the publisher
};

}  // namespace

std::unique_ptr<Publishing> StartPublishing(const PublishOptions& publish) {
  if (publish.address.url.empty()) return nullptr;
  PublisherOptions options;
  // A bad address throws here, before a publisher exists.
  options.endpoint = EndpointOption(publish.address, "--publish");
  options.bench = publish.bench.empty() ? HostName() : publish.bench;
  options.log = [](const std::string& text) {
    std::fprintf(stderr, "publish: %s\n", text.c_str());
  };
  options.progress = [](std::int64_t waiting) {
    std::fprintf(stderr, "publish: %s\n", WaitingRowsText(waiting).c_str());
  };
  return std::make_unique<CliPublishing>(std::move(options));
}

}  // namespace ionlog::cli
