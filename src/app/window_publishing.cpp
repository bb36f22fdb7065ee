// SPDX-License-Identifier: GPL-3.0-or-later
// The window's publisher over RowPublisher.
#include "app/window_publishing.h"

#include <stdexcept>

#include "central/row_publisher.h"
#include "platform/account.h"

namespace ionlog {
namespace {

// The endpoint of the settings, with the password from its file or the environment.
MqttEndpoint SettingsEndpoint(const PublishSettings& settings) {
  MqttEndpoint endpoint = ParseMqttUrl(settings.url);
  TakePassword(endpoint, settings.password_file);
  endpoint.ca_file = settings.ca_file;
  return endpoint;
}

}  // namespace

std::string DefaultBenchName() { return HostName(); }

std::string PublishSettingsProblem(const PublishSettings& settings) {
  try {
    SettingsEndpoint(settings);
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

struct WindowPublishing::Impl {
  std::function<void(const std::string&)> news;
  std::unique_ptr<RowPublisher> publisher;
  TableSubscription subscription;  // ends before the publisher
};

WindowPublishing::WindowPublishing(std::function<void(const std::string&)> news)
    : impl_(std::make_unique<Impl>()) {
  impl_->news = std::move(news);
}

WindowPublishing::~WindowPublishing() = default;

void WindowPublishing::Apply(const PublishSettings& settings, MeasurementTable& table) {
  impl_->subscription.Stop();
  impl_->publisher.reset();
  if (!settings.enabled) return;
  PublisherOptions options;
  try {
    options.endpoint = SettingsEndpoint(settings);
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(e.what());
  }
  options.bench = settings.bench.empty() ? HostName() : settings.bench;
  options.log = impl_->news;
  options.progress = [news = impl_->news](std::int64_t waiting) { news(WaitingRowsText(waiting)); };
  impl_->publisher = std::make_unique<RowPublisher>(std::move(options));
  RowPublisher* publisher = impl_->publisher.get();
  impl_->subscription =
      table.Listen([publisher](const FileWrite& write) { publisher->Follow(write); });
}

std::int64_t WindowPublishing::Undelivered() const {
  return impl_->publisher ? impl_->publisher->Undelivered() : 0;
}

std::string WindowPublishing::WaitingText() const { return WaitingRowsText(Undelivered()); }

}  // namespace ionlog
