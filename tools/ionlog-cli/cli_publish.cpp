// SPDX-License-Identifier: GPL-3.0-or-later
// --publish for poll and notebook: a RowPublisher following the data file,
// its news on stderr.
#include "cli_publish.h"

#include <cstdio>

#include "central/row_publisher.h"
#include "cli_mqtt.h"
#include "platform/account.h"

namespace ionlog::cli {
namespace {

constexpr auto kFinishWithin = std::chrono::seconds(10);

class CliPublishing : public Publishing {
 public:
  explicit CliPublishing(PublisherOptions options) : publisher_(std::move(options)) {}

  void Follow(MeasurementTable& table) override {
    subscription_ = table.Listen([this](const FileWrite& write) { publisher_.Follow(write); });
  }

  void Finish() override {
    if (publisher_.WaitAllDelivered(kFinishWithin)) {
      std::fprintf(stderr, "publish: every row delivered\n");
    } else {
      std::fprintf(stderr,
                   "publish: %lld rows not yet delivered; they are published first at the next "
                   "run on this data file\n",
                   static_cast<long long>(publisher_.Undelivered()));
    }
  }

 private:
  RowPublisher publisher_;
  TableSubscription subscription_;  // ends before the publisher
};

}  // namespace

std::unique_ptr<Publishing> StartPublishing(const PublishOptions& publish) {
  if (publish.address.url.empty()) return nullptr;
  PublisherOptions options;
  options.endpoint = EndpointOption(publish.address, "--publish");
  options.bench = publish.bench.empty() ? HostName() : publish.bench;
  options.log = [](const std::string& text) {
    std::fprintf(stderr, "publish: %s\n", text.c_str());
  };
  return std::make_unique<CliPublishing>(std::move(options));
}

}  // namespace ionlog::cli
