// SPDX-License-Identifier: GPL-3.0-or-later
// The window's publisher over RowPublisher.
#include "app/window_publishing.h"

#include <optional>
#include <stdexcept>

#include "central/row_publisher.h"
#include "platform/account.h"
#include "platform/secret_store.h"

namespace ionlog {
namespace {

// The endpoint of the settings, with the password from its file, the
// environment, the one typed for this run or the system's store.
MqttEndpoint SettingsEndpoint(const PublishSettings& settings) {
  MqttEndpoint endpoint = ParseMqttUrl(settings.url);
  // The lookup passed here gives a password typed for this run and asks LoadSecret only when none
  // was typed, so a typed password hides the stored one.
  TakePassword(endpoint, settings.password_file,
               [&settings](const std::string& name) -> std::optional<std::string> {
                 if (!settings.password.empty()) return settings.password;
                 return LoadSecret(name);
               });
  endpoint.ca_file = settings.ca_file;
  return endpoint;
}

}  // namespace

std::string DefaultBenchName() { return HostName(); }

std::string PublishSettingsProblem(const PublishSettings& settings) {
  try {
    // Built only to see whether it throws; the endpoint is dropped, and an empty answer means the
    // settings passed.
    SettingsEndpoint(settings);
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

bool PublishPasswordMissing(const PublishSettings& settings) {
  try {
    const MqttEndpoint endpoint = SettingsEndpoint(settings);
    // An address without a user needs no password, so it does not count as missing one.
    return !endpoint.user.empty() && endpoint.password.empty();
  } catch (const std::exception&) {
    return false;  // the settings' problem is told when they are applied
  }
}

void RememberPublishPassword(const PublishSettings& settings) {
  const MqttEndpoint endpoint = ParseMqttUrl(settings.url);
  if (endpoint.user.empty()) {
    throw std::runtime_error("a password needs a user name (mqtt://USER@HOST/...)");
  }
  StoreSecret(PasswordName(endpoint), settings.password);
}

bool PublishPasswordCanBeRemembered() { return SecretStoreAvailable(); }

struct WindowPublishing::Impl {
  std::function<void(const std::string&)> news;
  // Members are destroyed in reverse order, so this has to stay declared above subscription: its
  // listener calls the publisher through a raw pointer.
  std::unique_ptr<RowPublisher> publisher;
  TableSubscription subscription;  // ends before the publisher
};

WindowPublishing::WindowPublishing(std::function<void(const std::string&)> news)
    : impl_(std::make_unique<Impl>()) {
  impl_->news = std::move(news);
}

WindowPublishing::~WindowPublishing() = default;

void WindowPublishing::Apply(const PublishSettings& settings, MeasurementTable& table) {
  // The listener goes first, then the publisher it points to. Both go before the new settings are
  // read, so when those cannot be used the exception leaves publishing off and the old publisher
  // does not run on.
  impl_->subscription.Stop();
  impl_->publisher.reset();
  if (!settings.enabled) return;
  PublisherOptions options;
  try {
    options.endpoint = SettingsEndpoint(settings);
  } catch (const std::invalid_argument& e) {
    // std::invalid_argument is a logic_error, which a caller catching std::runtime_error would
    // miss, so its text is thrown again as the promised type.
    throw std::runtime_error(e.what());
  }
  options.bench = settings.bench.empty() ? HostName() : settings.bench;
  options.log = impl_->news;
  // Captures a copy of news, not this, so the callback does not depend on impl_.
  options.progress = [news = impl_->news](std::int64_t waiting) { news(WaitingRowsText(waiting)); };
  impl_->publisher = std::make_unique<RowPublisher>(std::move(options));
  RowPublisher* publisher = impl_->publisher.get();
  impl_->subscription =
      table.Listen([publisher](const FileWrite& write) { publisher->Follow(write); });
}

std::int64_t WindowPublishing::Undelivered() const {
  // Without a publisher, before the first Apply or after one that left publishing off, nothing
  // counts as waiting.
  return impl_->publisher ? impl_->publisher->Undelivered() : 0;
}

std::string WindowPublishing::WaitingText() const { return WaitingRowsText(Undelivered()); }

}  // namespace ionlog
