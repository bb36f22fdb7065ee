// SPDX-License-Identifier: GPL-3.0-or-later
// The publisher's thread: reads rows from the data file, publishes them with
// QoS 1, counts the broker's acknowledgements and keeps the count beside the
// file.
#include "central/row_publisher.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

#include "central/backoff.h"
#include "central/central_log.h"
#include "central/flat_json.h"
#include "central/mqtt_client.h"
#include "central/row_message.h"
#include "platform/account.h"
#include "records/publish_state.h"
#include "storage/table_file.h"

namespace ionlog {
namespace {

using Clock = std::chrono::steady_clock;
using Range = std::pair<std::int64_t, std::int64_t>;

constexpr int kQos = 1;
constexpr int kKeepAliveSeconds = 30;
constexpr std::size_t kMaxInFlight = 200;
constexpr auto kSaveEvery = std::chrono::milliseconds(200);
constexpr auto kStatusEvery = std::chrono::seconds(1);
constexpr auto kGoodbyeWithin = std::chrono::seconds(2);

std::string NowIso() { return IsoLocalTime(LocalNow()).value_or(""); }

}  // namespace

class RowPublisher::Worker {
 public:
  explicit Worker(PublisherOptions options)
      : options_(std::move(options)),
        client_id_("ionlog-" + TopicLevel(options_.bench) + "-" + std::to_string(ProcessId())),
        thread_([this] { Run(); }) {}

  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    thread_.join();
  }

  void Follow(const FileWrite& write) {
    std::lock_guard lock(mutex_);
    switch (write.kind) {
      case FileWrite::Kind::kOpened:
        inbox_.file = std::string(write.path);
        inbox_.file_records = write.last;
        inbox_.appended = write.last;
        inbox_.changed.clear();
        shared_.file = std::string(write.path);
        shared_.records = write.last;
        shared_.delivered = 0;
        shared_.changes_pending = true;  // until the thread has read what was delivered
        break;
      case FileWrite::Kind::kClosed:
        if (shared_.file == write.path) {
          inbox_.file = std::string();
          inbox_.changed.clear();
          shared_.file.clear();
        }
        break;
      case FileWrite::Kind::kAppended:
        inbox_.appended = std::max(inbox_.appended, write.last);
        shared_.records = std::max(shared_.records, write.last);
        break;
      case FileWrite::Kind::kRewritten:
      case FileWrite::Kind::kDeleted:
      case FileWrite::Kind::kCleared:
      case FileWrite::Kind::kRestored:
        inbox_.changed.emplace_back(write.first, write.last);
        shared_.changes_pending = true;
        break;
    }
  }

  bool WaitAllDelivered(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return delivered_changed_.wait_for(lock, timeout, [this] { return AllDelivered(); });
  }

  std::int64_t Undelivered() const {
    std::lock_guard lock(mutex_);
    return shared_.file.empty() ? 0
                                : std::max<std::int64_t>(shared_.records - shared_.delivered, 0);
  }

 private:
  struct InFlight {
    std::int64_t record = 0;
    bool change = false;
    std::string topic;
  };
  // What the writing threads hand over.
  struct Inbox {
    std::optional<std::string> file;  // a new current file; "" for none
    std::int64_t file_records = 0;
    std::int64_t appended = 0;
    std::vector<Range> changed;
  };
  // What the waiting threads may see.
  struct Shared {
    std::string file;
    std::int64_t records = 0;
    std::int64_t delivered = 0;
    bool changes_pending = false;
  };

  bool AllDelivered() const {
    return shared_.file.empty() ||
           (shared_.delivered >= shared_.records && !shared_.changes_pending);
  }

  void Run() {
    while (true) {
      Inbox inbox;
      bool stop = false;
      {
        std::lock_guard lock(mutex_);
        std::swap(inbox, inbox_);
        inbox_.appended = inbox.appended;
        stop = stop_;
      }
      TakeInbox(inbox);
      if (stop) break;
      Connect();
      if (connected_) PublishWaiting();
      Loop(PublishWaitingNow() ? 5 : 50);
      ReportProgress();
      SaveState(false);
    }
    SayGoodbye();
    SaveState(true);
  }

  void TakeInbox(const Inbox& inbox) {
    if (inbox.file) SwitchFile(*inbox.file, inbox.file_records);
    if (path_.empty()) return;
    known_records_ = std::max(known_records_, inbox.appended);
    for (auto [first, last] : inbox.changed) {
      // A row not yet sent goes out as it is in the file anyway.
      last = std::min(last, next_send_ - 1);
      if (first <= last) {
        changes_.emplace_back(first, last);
        changes_grew_ = true;
      }
    }
    if (changes_grew_) SaveState(true);
  }

  void SwitchFile(const std::string& path, std::int64_t records) {
    SaveState(true);
    path_ = path;
    file_.reset();
    in_flight_.clear();
    acked_.clear();
    changes_.clear();
    known_records_ = records;
    last_n_ = 0;
    if (path_.empty()) {
      PublishStatus();
      return;
    }
    std::error_code unknown;
    shown_path_ = std::filesystem::absolute(path_, unknown).string();
    state_ = LoadPublishState(path_);
    if (state_.delivered > records) {
      // Another file took the name: its rows are new rows.
      state_ = PublishState{NewUuid(), 0, {}};
    }
    changes_.assign(state_.changed.begin(), state_.changed.end());
    next_send_ = state_.delivered + 1;
    dirty_ = true;
    SaveState(true);
    status_due_ = true;
  }

  void Connect() {
    if (client_ || Clock::now() < next_attempt_) return;
    try {
      client_ = NewMqttClient(options_.endpoint, client_id_, true, this, MqttVersion::k5);
      const std::string will = StatusJson("offline");
      mosquitto_will_set(client_.get(),
                         StatusTopic(options_.endpoint.prefix, options_.bench).c_str(),
                         static_cast<int>(will.size()), will.data(), kQos, true);
      mosquitto_connect_callback_set(client_.get(), [](mosquitto*, void* self, int code) {
        static_cast<Worker*>(self)->Connected(code);
      });
      mosquitto_publish_v5_callback_set(client_.get(), [](mosquitto*, void* self, int mid,
                                                          int reason, const mosquitto_property*) {
        static_cast<Worker*>(self)->Acknowledged(mid, reason);
      });
      mosquitto_disconnect_v5_callback_set(
          client_.get(), [](mosquitto*, void* self, int reason, const mosquitto_property*) {
            static_cast<Worker*>(self)->Closed(reason);
          });
      const int rc = mosquitto_connect(client_.get(), options_.endpoint.host.c_str(),
                                       options_.endpoint.port, kKeepAliveSeconds);
      if (rc != MOSQ_ERR_SUCCESS) {
        Lost("cannot reach the broker at " + MaskedUrl(options_.endpoint) + ": " +
             MosquittoErrorText(rc));
      }
    } catch (const std::exception& e) {
      Lost(e.what());
    }
  }

  void Connected(int code) {
    if (code != 0) {
      refused_ = "the broker at " + MaskedUrl(options_.endpoint) +
                 " refused the connection: " + ConnackText(code);
      return;
    }
    // The broker may yet refuse what the bench publishes: the first message
    // it takes tells that publishing works.
    connected_ = true;
    accepted_ = false;
    status_due_ = true;
  }

  // The broker closed the connection and said why (MQTT 5).
  void Closed(int reason) {
    if (reason >= MQTT_RC_UNSPECIFIED && refused_.empty()) {
      refused_ = "the broker at " + MaskedUrl(options_.endpoint) +
                 " closed the connection: " + ReasonText(reason);
    }
  }

  // The connection is gone: everything not acknowledged is sent again later.
  void Lost(const std::string& why) {
    client_.reset();
    connected_ = false;
    for (const auto& [mid, sent] : in_flight_) {
      if (sent.change) changes_.emplace_front(sent.record, sent.record);
    }
    in_flight_.clear();
    next_send_ = state_.delivered + 1;
    // Until the broker takes a message again, a loss that follows its refusal
    // (a publish into the connection it is closing) is that refusal.
    log_.TellOnce((refusal_.empty() ? why : refusal_) +
                  "; rows are kept and published when it is back");
    next_attempt_ = Clock::now() + backoff_.Next();
  }

  void Loop(int timeout_ms) {
    if (!client_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
      return;
    }
    const int rc = mosquitto_loop(client_.get(), timeout_ms, 1);
    if (!refused_.empty()) {
      refusal_ = std::exchange(refused_, {});
      Lost(refusal_);
    } else if (rc != MOSQ_ERR_SUCCESS) {
      Lost("lost the broker at " + MaskedUrl(options_.endpoint) + ": " + MosquittoErrorText(rc));
    }
  }

  bool PublishWaitingNow() const {
    return connected_ && in_flight_.size() < kMaxInFlight &&
           (!changes_.empty() || next_send_ <= known_records_);
  }

  // Reads record `record` of the current file, opening it again when it has
  // grown. The records the table told of are complete, whatever the header
  // counts yet.
  std::optional<std::string> ReadRecord(std::int64_t record) {
    try {
      if (!file_ || file_->CountRecords() < record)
        file_ = OpenTableFile(path_, OpenMode::kReadOnly, known_records_);
      if (file_->CountRecords() < record) return std::nullopt;
      return file_->ReadRecord(record);
    } catch (const std::exception& e) {
      file_.reset();
      log_.TellOnce("cannot read " + path_ + ": " + e.what());
      return std::nullopt;
    }
  }

  void PublishWaiting() {
    while (PublishWaitingNow()) {
      const bool change = !changes_.empty();
      std::int64_t record = 0;
      if (change) {
        record = changes_.front().first;
        if (++changes_.front().first > changes_.front().second) changes_.pop_front();
      } else {
        record = next_send_;
        if (acked_.contains(record)) {
          ++next_send_;
          continue;
        }
      }
      const std::optional<std::string> bytes = ReadRecord(record);
      if (!bytes) {
        if (change) changes_.emplace_front(record, record);
        return;
      }
      if (!change) ++next_send_;
      RowMessage row = RowMessageFromRecord(file_->Fields(), *bytes, record);
      row.bench = options_.bench;
      row.data_file = state_.id;
      row.data_file_name = shown_path_;
      if (!change) last_n_ = row.n;
      row.sent_us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
      const std::string json = RowMessageJson(row);
      std::string topic = RowTopic(options_.endpoint.prefix, options_.bench, row.meter_serial);
      int mid = 0;
      const int rc = mosquitto_publish(client_.get(), &mid, topic.c_str(),
                                       static_cast<int>(json.size()), json.data(), kQos, false);
      if (rc != MOSQ_ERR_SUCCESS) {
        if (change) changes_.emplace_front(record, record);
        Lost("cannot publish: " + MosquittoErrorText(rc));
        return;
      }
      in_flight_[mid] = InFlight{record, change, std::move(topic)};
    }
  }

  void Acknowledged(int mid, int reason) {
    const auto found = in_flight_.find(mid);
    if (reason >= MQTT_RC_UNSPECIFIED) {
      // Kept in flight: sent again when the broker lets it through. The
      // first refusal is the one told, the same at each attempt.
      if (!refused_.empty()) return;
      const std::string topic = found != in_flight_.end()
                                    ? found->second.topic
                                    : StatusTopic(options_.endpoint.prefix, options_.bench);
      refused_ = "the broker does not let bench \"" + options_.bench + "\" publish to " + topic +
                 ": " + ReasonText(reason) + "; check the bench's user and the broker's ACL";
      return;
    }
    if (!accepted_) {
      accepted_ = true;
      refusal_.clear();
      backoff_.Reset();  // only now: a connection refused at once goes on backing off
      log_.TellOnce("publishing to " + MaskedUrl(options_.endpoint) + " as bench \"" +
                    options_.bench + "\"");
    }
    if (mid == goodbye_mid_) goodbye_acked_ = true;
    if (found == in_flight_.end()) return;
    if (!found->second.change) {
      acked_.insert(found->second.record);
      while (acked_.erase(state_.delivered + 1) > 0) ++state_.delivered;
    }
    in_flight_.erase(found);
    dirty_ = true;
  }

  std::string StatusJson(const std::string& state) const {
    nlohmann::ordered_json status = {
        {"bench", options_.bench}, {"state", state}, {"time", NowIso()}};
    if (state == "online" && !path_.empty()) {
      status["data_file"] = state_.id;
      status["data_file_name"] = shown_path_;
      status["last_record"] = known_records_;
      status["last_n"] = last_n_;
      status["delivered"] = state_.delivered;
    }
    return FlatJsonText(status);
  }

  // What an online status tells of the progress.
  std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t> StatusShows() const {
    return {state_.id, known_records_, last_n_, state_.delivered};
  }

  int PublishStatus(const std::string& state = "online") {
    if (!connected_) return -1;
    status_shown_ = StatusShows();
    const std::string json = StatusJson(state);
    int mid = -1;
    mosquitto_publish(client_.get(), &mid,
                      StatusTopic(options_.endpoint.prefix, options_.bench).c_str(),
                      static_cast<int>(json.size()), json.data(), kQos, true);
    last_status_ = Clock::now();
    status_due_ = false;
    return mid;
  }

  // Shows the progress to the waiting threads; a fresh status now and then.
  void ReportProgress() {
    // The state saved clears dirty_ within kSaveEvery: a status is stale by its own measure.
    if (connected_ && (status_due_ || (StatusShows() != status_shown_ &&
                                       Clock::now() - last_status_ >= kStatusEvery))) {
      PublishStatus();
    }
    std::lock_guard lock(mutex_);
    shared_.delivered = path_.empty() ? 0 : state_.delivered;
    shared_.changes_pending =
        !changes_.empty() || std::any_of(in_flight_.begin(), in_flight_.end(),
                                         [](const auto& sent) { return sent.second.change; });
    if (!inbox_.changed.empty()) shared_.changes_pending = true;
    delivered_changed_.notify_all();
  }

  void SaveState(bool now) {
    if (path_.empty() || !(dirty_ || changes_grew_)) return;
    if (!now && Clock::now() - last_saved_ < kSaveEvery) return;
    state_.changed.assign(changes_.begin(), changes_.end());
    for (const auto& [mid, sent] : in_flight_) {
      if (sent.change) state_.changed.emplace_back(sent.record, sent.record);
    }
    // Only delivered rows need to remember a change; the rest is sent as it is.
    std::erase_if(state_.changed, [this](Range& range) {
      range.second = std::min(range.second, state_.delivered);
      return range.first > range.second;
    });
    try {
      SavePublishState(path_, state_);
      dirty_ = false;
      changes_grew_ = false;
    } catch (const std::exception& e) {
      log_.TellOnce(e.what());
    }
    last_saved_ = Clock::now();
  }

  void SayGoodbye() {
    if (!connected_) return;
    goodbye_mid_ = PublishStatus("offline");
    const auto until = Clock::now() + kGoodbyeWithin;
    while (client_ && !goodbye_acked_ && Clock::now() < until) Loop(20);
    if (client_) mosquitto_disconnect(client_.get());
  }

  const PublisherOptions options_;
  const std::string client_id_;

  mutable std::mutex mutex_;
  std::condition_variable delivered_changed_;
  Inbox inbox_;
  Shared shared_;
  bool stop_ = false;

  // The thread's own.
  MosquittoClient client_;
  bool connected_ = false;
  bool accepted_ = false;  // the broker took a message on this connection
  std::string refused_;
  std::string refusal_;  // the last refusal told, until the broker takes a message
  Clock::time_point next_attempt_{};
  Backoff backoff_{std::chrono::milliseconds(500), std::chrono::seconds(8)};
  std::string path_;
  std::string shown_path_;  // path_ from the root, for people
  std::unique_ptr<TableFile> file_;
  PublishState state_;
  std::int64_t known_records_ = 0;
  std::int64_t next_send_ = 1;
  std::int64_t last_n_ = 0;
  std::map<int, InFlight> in_flight_;
  std::set<std::int64_t> acked_;
  std::deque<Range> changes_;
  bool changes_grew_ = false;
  bool dirty_ = false;
  bool status_due_ = false;
  Clock::time_point last_saved_{};
  Clock::time_point last_status_{};
  std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t> status_shown_;
  int goodbye_mid_ = -1;
  bool goodbye_acked_ = false;
  CentralLog log_{options_.log};
  std::thread thread_;  // last: starts when everything above is ready
};

RowPublisher::RowPublisher(PublisherOptions options)
    : worker_(std::make_unique<Worker>(std::move(options))) {}

RowPublisher::~RowPublisher() = default;

void RowPublisher::Follow(const FileWrite& write) { worker_->Follow(write); }

bool RowPublisher::WaitAllDelivered(std::chrono::milliseconds timeout) {
  return worker_->WaitAllDelivered(timeout);
}

std::int64_t RowPublisher::Undelivered() const { return worker_->Undelivered(); }

}  // namespace ionlog
