// SPDX-License-Identifier: GPL-3.0-or-later
// The publisher's thread: reads rows from the data file, publishes them with
// QoS 1, takes the gatherer's receipts for them and keeps what was sent and
// confirmed beside the file.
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
#include <thread>
#include <tuple>
#include <utility>

#include "central/backoff.h"
#include "central/central_log.h"
#include "central/flat_json.h"
#include "central/journal_message.h"
#include "central/journal_sender.h"
#include "central/mqtt_client.h"
#include "central/receipt.h"
#include "central/record_set.h"
#include "central/row_instants.h"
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
constexpr auto kTellWaitingAfter = std::chrono::seconds(2);
constexpr auto kTellAtMostEvery = std::chrono::seconds(10);
// Rows sent without a receipt are sent again after this long, then twice as
// long each time: a gatherer that is away does not get a flood of repeats
// queued for it. Its greeting when it comes back sends them at once.
constexpr auto kResendFirst = std::chrono::seconds(20);
constexpr auto kResendLast = std::chrono::minutes(5);

std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string NowIso() { return IsoLocalTime(LocalNow()).value_or(""); }

}  // namespace

class RowPublisher::Worker {
 public:
  explicit Worker(PublisherOptions options)
      : options_(std::move(options)),
        client_id_("ionlog-" + TopicLevel(options_.bench) + "-" + std::to_string(ProcessId())),
        receipt_topic_(ReceiptTopic(options_.endpoint.prefix, options_.bench)),
        journal_topic_(JournalTopic(options_.endpoint.prefix, options_.bench)),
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
        shared_.confirmed = 0;
        shared_.changes_pending = true;  // until the thread has read what was confirmed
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
    return UndeliveredLocked();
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
    std::int64_t confirmed = 0;  // of records 1..records
    bool changes_pending = false;
  };

  std::int64_t UndeliveredLocked() const {
    return shared_.file.empty() ? 0
                                : std::max<std::int64_t>(shared_.records - shared_.confirmed, 0);
  }

  bool AllDelivered() const { return UndeliveredLocked() == 0 && !shared_.changes_pending; }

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
      if (connected_) {
        if (resend_due_ || ResendOverdue()) SendAgain();
        PublishWaiting();
        PublishJournal();
      }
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
      last = std::min(last, state_.sent);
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
    instants_.reset();
    in_flight_.clear();
    changes_.clear();
    unconfirmed_changes_.clear();
    confirmed_.Clear();
    known_records_ = records;
    last_n_ = 0;
    if (path_.empty()) {
      journal_.Switch({}, {}, 0);
      PublishStatus();
      return;
    }
    std::error_code unknown;
    shown_path_ = std::filesystem::absolute(path_, unknown).string();
    state_ = LoadPublishState(path_);
    if (state_.sent > records) {
      // Another file took the name: its rows are new rows.
      state_ = PublishState{NewUuid(), 0, {}, {}, {}, 0};
    }
    for (const auto& [first, last] : state_.confirmed) confirmed_.Add(first, last);
    journal_.Switch(path_, state_.id, state_.journal);
    changes_.assign(state_.changed.begin(), state_.changed.end());
    // The rows first sent from now on carry this moment, the same at each repeat.
    if (state_.stamps.empty() || state_.stamps.back().first <= state_.sent) {
      state_.stamps.emplace_back(state_.sent + 1, NowUs());
    }
    next_send_ = confirmed_.FirstMissingFrom(1);
    resend_after_ = kResendFirst;
    last_progress_ = Clock::now();
    dirty_ = true;
    SaveState(true);
    status_due_ = true;
  }

  // The sent_us of a record's own message (not of a change to it).
  std::int64_t StampOf(std::int64_t record) const {
    std::int64_t stamp = 1;  // sent by a program that kept no stamps
    for (const auto& [first, sent_us] : state_.stamps) {
      if (first > record) break;
      stamp = sent_us;
    }
    return stamp;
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
      mosquitto_subscribe_callback_set(
          client_.get(), [](mosquitto*, void* self, int, int count, const int* granted) {
            static_cast<Worker*>(self)->Subscribed(count > 0 ? granted[0] : 0x80);
          });
      mosquitto_message_callback_set(client_.get(),
                                     [](mosquitto*, void* self, const mosquitto_message* message) {
                                       static_cast<Worker*>(self)->Received(*message);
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
    // The receipts first, then whatever is not confirmed: this broker may be
    // one that lost its state, and the rows sent to it with it.
    mosquitto_subscribe(client_.get(), nullptr, receipt_topic_.c_str(), kQos);
    resend_due_ = true;
  }

  void Subscribed(int granted) {
    if (granted >= 0x80) {
      log_.TellOnce("the broker does not let bench \"" + options_.bench + "\" read its receipts on " +
                    receipt_topic_ +
                    "; rows are published but never confirmed: check the broker's ACL");
    }
  }

  // A receipt of the gatherer's (or its greeting).
  void Received(const mosquitto_message& message) {
    if (message.topic == nullptr || receipt_topic_ != message.topic || message.payloadlen <= 0)
      return;
    Receipt receipt;
    try {
      receipt = ParseReceipt(std::string_view(static_cast<const char*>(message.payload),
                                              static_cast<std::size_t>(message.payloadlen)));
    } catch (const std::exception& e) {
      log_.TellOnce(std::string("ignored a message on ") + receipt_topic_ + ": " + e.what());
      return;
    }
    if (receipt.hello) {
      resend_due_ = true;
      return;
    }
    if (path_.empty() || receipt.data_file != state_.id) return;
    if (journal_.Confirm(receipt.journal)) {
      state_.journal = journal_.Confirmed();
      dirty_ = true;
      last_progress_ = Clock::now();
      resend_after_ = kResendFirst;
    }
    const std::int64_t before = confirmed_.CountUpTo(state_.sent);
    bool changes_confirmed = false;
    for (const ReceiptRun& run : receipt.runs) {
      // Any message of a record confirms the row is there; a change only by a
      // message sent no earlier than it.
      confirmed_.Add(run.first, std::min(run.last, state_.sent));
      for (auto at = unconfirmed_changes_.lower_bound(run.first);
           at != unconfirmed_changes_.end() && at->first <= run.last;) {
        if (at->second <= run.sent_us) {
          at = unconfirmed_changes_.erase(at);
          changes_confirmed = true;
        } else {
          ++at;
        }
      }
    }
    if (changes_confirmed || confirmed_.CountUpTo(state_.sent) != before) {
      dirty_ = true;
      last_progress_ = Clock::now();
      resend_after_ = kResendFirst;
    }
  }

  // Rows and changes sent, neither confirmed nor on their way now.
  bool ResendOverdue() const {
    const bool waiting = confirmed_.CountUpTo(state_.sent) < state_.sent ||
                         !unconfirmed_changes_.empty() || journal_.SentUnconfirmed();
    return !path_.empty() && waiting && next_send_ > state_.sent && journal_.Next() == nullptr &&
           in_flight_.empty() &&
           Clock::now() - last_progress_ >= resend_after_;
  }

  // Sends again, from the first, every row and change not yet confirmed.
  void SendAgain() {
    if (!resend_due_) resend_after_ = std::min(resend_after_ * 2, Clock::duration(kResendLast));
    resend_due_ = false;
    last_progress_ = Clock::now();
    if (path_.empty()) return;
    next_send_ = confirmed_.FirstMissingFrom(1);
    journal_.SendAgain();
    for (const auto& [record, sent_us] : unconfirmed_changes_) changes_.emplace_back(record, record);
    unconfirmed_changes_.clear();
  }

  // The broker closed the connection and said why (MQTT 5).
  void Closed(int reason) {
    if (reason >= MQTT_RC_UNSPECIFIED && refused_.empty()) {
      refused_ = "the broker at " + MaskedUrl(options_.endpoint) +
                 " closed the connection: " + ReasonText(reason);
    }
  }

  // The connection is gone: everything not confirmed is sent again later.
  void Lost(const std::string& why) {
    client_.reset();
    connected_ = false;
    in_flight_.clear();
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
        const std::int64_t missing = confirmed_.FirstMissingFrom(record);
        if (missing != record) {
          next_send_ = missing;
          continue;
        }
      }
      const std::optional<std::string> bytes = ReadRecord(record);
      if (!bytes) {
        if (change) changes_.emplace_front(record, record);
        return;
      }
      if (!instants_) {
        instants_.emplace(path_, file_->Fields(),
                          [this](std::int64_t earlier) { return ReadRecord(earlier); });
      }
      RowTimes times = instants_->TimesOf(record, *bytes);
      RowMessage row = RowMessageFromRecord(instants_->Fields(), *bytes, record, std::move(times));
      row.bench = options_.bench;
      row.data_file = state_.id;
      row.data_file_name = shown_path_;
      row.sent_us = change ? NowUs() : StampOf(record);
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
      if (change) {
        unconfirmed_changes_[record] = row.sent_us;
      } else {
        ++next_send_;
        last_n_ = std::max(last_n_, row.n);
        if (record > state_.sent) state_.sent = record;
      }
      dirty_ = true;
      in_flight_[mid] = InFlight{record, change, std::move(topic)};
    }
  }

  // The journal's new lines, and those not yet confirmed, after the rows.
  void PublishJournal() {
    if (path_.empty()) return;
    const std::string trouble = journal_.Read();
    if (!trouble.empty()) log_.TellOnce(trouble);
    while (connected_ && in_flight_.size() < kMaxInFlight) {
      const auto* next = journal_.Next();
      if (next == nullptr) return;
      int mid = 0;
      const int rc = mosquitto_publish(client_.get(), &mid, journal_topic_.c_str(),
                                       static_cast<int>(next->second.size()), next->second.data(),
                                       kQos, false);
      if (rc != MOSQ_ERR_SUCCESS) {
        Lost("cannot publish: " + MosquittoErrorText(rc));
        return;
      }
      in_flight_[mid] = InFlight{next->first, false, journal_topic_};
      journal_.Sent();
    }
  }

  void Acknowledged(int mid, int reason) {
    const auto found = in_flight_.find(mid);
    if (reason >= MQTT_RC_UNSPECIFIED) {
      // Kept: sent again when the broker lets it through. The first refusal
      // is the one told, the same at each attempt.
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
    if (found != in_flight_.end()) in_flight_.erase(found);
  }

  std::int64_t Confirmed() const { return path_.empty() ? 0 : confirmed_.CountUpTo(known_records_); }

  std::string StatusJson(const std::string& state) const {
    nlohmann::ordered_json status = {
        {"bench", options_.bench}, {"state", state}, {"time", NowIso()}};
    if (state == "online" && !path_.empty()) {
      status["data_file"] = state_.id;
      status["data_file_name"] = shown_path_;
      status["last_record"] = known_records_;
      status["last_n"] = last_n_;
      status["delivered"] = Confirmed();
    }
    return FlatJsonText(status);
  }

  // What an online status tells of the progress.
  std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t> StatusShows() const {
    return {state_.id, known_records_, last_n_, Confirmed()};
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
    std::int64_t undelivered = 0;
    {
      std::lock_guard lock(mutex_);
      shared_.confirmed = Confirmed();
      shared_.changes_pending = !changes_.empty() || !unconfirmed_changes_.empty() ||
                                !inbox_.changed.empty() || !journal_.AllConfirmed();
      undelivered = UndeliveredLocked();
      delivered_changed_.notify_all();
    }
    if (options_.progress) TellProgress(undelivered);
  }

  void TellProgress(std::int64_t waiting) {
    const Clock::time_point now = Clock::now();
    if (waiting == 0) {
      waiting_since_.reset();
      if (progress_told_ == 0) return;
    } else {
      if (!waiting_since_) waiting_since_ = now;
      if (waiting == progress_told_ || now - *waiting_since_ < kTellWaitingAfter ||
          (progress_told_ != 0 && now - progress_told_at_ < kTellAtMostEvery)) {
        return;
      }
    }
    progress_told_ = waiting;
    progress_told_at_ = now;
    options_.progress(waiting);
  }

  void SaveState(bool now) {
    if (path_.empty() || !(dirty_ || changes_grew_)) return;
    if (!now && Clock::now() - last_saved_ < kSaveEvery) return;
    state_.confirmed = confirmed_.Runs();
    state_.changed.assign(changes_.begin(), changes_.end());
    for (const auto& [record, sent_us] : unconfirmed_changes_) {
      state_.changed.emplace_back(record, record);
    }
    // Only sent rows need to remember a change; the rest is sent as it is.
    std::erase_if(state_.changed, [this](Range& range) {
      range.second = std::min(range.second, state_.sent);
      return range.first > range.second;
    });
    // The stamps of rows all confirmed are needed no more.
    const std::int64_t first_unconfirmed = confirmed_.FirstMissingFrom(1);
    while (state_.stamps.size() > 1 && state_.stamps[1].first <= first_unconfirmed) {
      state_.stamps.erase(state_.stamps.begin());
    }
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
  const std::string receipt_topic_;
  const std::string journal_topic_;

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
  std::optional<RowInstants> instants_;  // of path_
  PublishState state_;
  RecordSet confirmed_;  // the state's confirmed records
  std::int64_t known_records_ = 0;
  std::int64_t next_send_ = 1;
  std::int64_t last_n_ = 0;
  std::map<int, InFlight> in_flight_;
  std::deque<Range> changes_;                          // to send
  std::map<std::int64_t, std::int64_t> unconfirmed_changes_;  // sent: record -> sent_us
  JournalSender journal_{options_.bench};
  bool resend_due_ = false;
  Clock::duration resend_after_ = kResendFirst;
  Clock::time_point last_progress_{};  // of the receipts, or the last sending again
  bool changes_grew_ = false;
  bool dirty_ = false;
  bool status_due_ = false;
  Clock::time_point last_saved_{};
  Clock::time_point last_status_{};
  std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t> status_shown_;
  std::optional<Clock::time_point> waiting_since_;  // rows have waited for receipts since
  std::int64_t progress_told_ = 0;
  Clock::time_point progress_told_at_{};
  int goodbye_mid_ = -1;
  bool goodbye_acked_ = false;
  CentralLog log_{options_.log};
  std::thread thread_;  // last: starts when everything above is ready
};

std::string WaitingRowsText(std::int64_t waiting) {
  if (waiting == 0) return "every row is in the central store";
  return std::to_string(waiting) + (waiting == 1 ? " row" : " rows") +
         " not yet in the central store";
}

RowPublisher::RowPublisher(PublisherOptions options)
    : worker_(std::make_unique<Worker>(std::move(options))) {}

RowPublisher::~RowPublisher() = default;

void RowPublisher::Follow(const FileWrite& write) { worker_->Follow(write); }

bool RowPublisher::WaitAllDelivered(std::chrono::milliseconds timeout) {
  return worker_->WaitAllDelivered(timeout);
}

std::int64_t RowPublisher::Undelivered() const { return worker_->Undelivered(); }

}  // namespace ionlog
