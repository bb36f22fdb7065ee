// SPDX-License-Identifier: GPL-3.0-or-later
// The gatherer's MQTT connections over libmosquitto, each driven by its own
// thread, and the database writer they share.
//
// libmosquitto queues a QoS 1 message's acknowledgement before it hands the
// message over, and writes it at once unless told the application runs the
// loop itself (mosquitto_threaded_set). So each connection reads what has
// come, has it committed, and only then lets libmosquitto write: the
// acknowledgements leave after the commit, and a stop or a crash before it
// leaves them unsent, so the broker delivers those messages again. After each
// commit it tells each bench which of its rows are now in the table (receipts):
// only a receipt makes a row delivered for the bench.
#include "gather/gatherer.h"

#include <mosquitto.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "central/central_log.h"
#include "central/journal_message.h"
#include "central/mqtt_client.h"
#include "central/receipt.h"
#include "central/row_message.h"
#include "gather/row_writer.h"

namespace ionlog {
namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr auto kStep = std::chrono::milliseconds(100);
// How far ahead of this computer's clock a bench's may be.
constexpr auto kMostAhead = std::chrono::minutes(5);

// Readiness of a socket for reading, waiting at most timeout.
bool Readable(int socket, std::chrono::milliseconds timeout) {
  pollfd poll_fd{socket, POLLIN, 0};
  return ::poll(&poll_fd, 1, static_cast<int>(timeout.count())) > 0;
}

// What the connections share.
struct Shared {
  const GathererOptions& options;
  std::string topic;
  std::string journal_topic;
  std::string status_client_id;  // the connection that follows the statuses
  CentralLog& log;
  RowWriter& writer;
  const std::atomic<bool>& stopping;
  int connections;
  std::atomic<int> subscribed{0};
};

class Connection {
 public:
  Connection(Shared& shared, std::string client_id)
      : shared_(shared), client_id_(std::move(client_id)) {}

  void Run() {
    while (!shared_.stopping) {
      if (!client_ && !Connect()) {
        Pause();
        continue;
      }
      if (!ReadCommitAndWrite()) Drop();
      if (!client_) Pause();
    }
    if (client_ && !unacknowledged_) {
      // Everything read is committed: its acknowledgements go out with the goodbye.
      mosquitto_disconnect(client_.get());
      mosquitto_loop_write(client_.get(), 1);
    }
    Drop();  // without a word when rows might be uncommitted: the broker sends them again
  }

 private:
  const MqttEndpoint& Endpoint() const { return shared_.options.endpoint; }

  // Waits before the next try, a little longer each time.
  void Pause() { backoff_.Sleep(shared_.stopping); }

  // A receipt or greeting to a bench; one it misses is made good by the bench
  // sending its rows again.
  void Send(const std::string& topic, const std::string& json) {
    mosquitto_publish(client_.get(), nullptr, topic.c_str(), static_cast<int>(json.size()),
                      json.data(), 1, false);
  }

  void Drop() {
    greeted_.clear();
    to_greet_.clear();
    if (subscribed_) --shared_.subscribed;
    subscribed_ = false;
    client_.reset();
  }

  bool Connect() {
    // Not to hang in mosquitto_connect, unstoppable, on a host that does not answer.
    const std::string unreachable =
        BrokerUnreachable(Endpoint(), [this] { return shared_.stopping.load(); });
    if (!unreachable.empty()) {
      if (!shared_.stopping) {
        shared_.log.TellOnce("cannot reach the broker at " + MaskedUrl(Endpoint()) + ": " +
                             unreachable);
      }
      return false;
    }
    try {
      client_ = NewMqttClient(Endpoint(), client_id_, false, this);
    } catch (const std::exception& e) {
      shared_.log.TellOnce(e.what());
      return false;
    }
    mosquitto_threaded_set(client_.get(), true);  // nothing is written but by Turn
    mosquitto_connect_callback_set(client_.get(), [](mosquitto*, void* self, int code) {
      static_cast<Connection*>(self)->Connected(code);
    });
    mosquitto_subscribe_callback_set(client_.get(),
                                     [](mosquitto*, void* self, int, int, const int*) {
                                       static_cast<Connection*>(self)->Subscribed();
                                     });
    mosquitto_message_callback_set(client_.get(),
                                   [](mosquitto*, void* self, const mosquitto_message* message) {
                                     static_cast<Connection*>(self)->Received(*message);
                                   });
    const int rc = mosquitto_connect(client_.get(), Endpoint().host.c_str(), Endpoint().port,
                                     kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
      shared_.log.TellOnce("cannot reach the broker at " + MaskedUrl(Endpoint()) + ": " +
                           MosquittoErrorText(rc));
      client_.reset();
      return false;
    }
    return true;
  }

  // Reads what has come, commits its rows, then writes (acknowledgements
  // included) and keeps the connection alive. False when the connection is
  // over.
  bool ReadCommitAndWrite() {
    mosquitto* client = client_.get();
    int rc = MOSQ_ERR_SUCCESS;
    if (Readable(mosquitto_socket(client), mosquitto_want_write(client) ? kStep / 10 : kStep)) {
      do {
        rc = mosquitto_loop_read(client, 1);
      } while (rc == MOSQ_ERR_SUCCESS && Readable(mosquitto_socket(client), {}));
    }
    if (!rows_.empty() || !statuses_.empty() || !journal_.empty()) {
      // Even when the connection was lost meanwhile: the broker sends them again, harmlessly.
      unacknowledged_ = true;
      const std::optional<std::vector<RowMessage>> stored =
          shared_.writer.Commit(std::move(rows_), std::move(statuses_), &journal_);
      if (!stored) return false;
      unacknowledged_ = false;
      rows_.clear();
      statuses_.clear();
      if (shared_.options.receipts) {
        for (const AddressedReceipt& receipt : ReceiptsOf(*stored)) {
          Send(ReceiptTopic(Endpoint().prefix, receipt.bench), ReceiptJson(receipt.receipt));
        }
        for (const AddressedReceipt& receipt : ReceiptsOf(journal_)) {
          Send(ReceiptTopic(Endpoint().prefix, receipt.bench), ReceiptJson(receipt.receipt));
        }
      }
      journal_.clear();
    }
    if (shared_.options.receipts) {
      for (const std::string& bench : to_greet_) {
        Send(ReceiptTopic(Endpoint().prefix, bench), ReceiptJson(Receipt{true, {}, {}, {}}));
      }
    }
    to_greet_.clear();
    if (!refused_.empty()) {
      shared_.log.TellOnce(refused_);
      refused_.clear();
      return false;
    }
    if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(client))
      rc = mosquitto_loop_write(client, 1);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(client);
    if (rc != MOSQ_ERR_SUCCESS) {
      shared_.log.TellOnce("lost the broker at " + MaskedUrl(Endpoint()) + ": " +
                           MosquittoErrorText(rc));
      return false;
    }
    return true;
  }

  void Connected(int code) {
    if (code != 0) {
      refused_ = "the broker at " + MaskedUrl(Endpoint()) +
                 " refused the connection: " + ConnackText(code);
      return;
    }
    mosquitto_subscribe(client_.get(), nullptr, shared_.topic.c_str(), 1);
    mosquitto_subscribe(client_.get(), nullptr, shared_.journal_topic.c_str(), 1);
    // The benches' retained statuses, on one connection only (a shared
    // subscription is not given retained messages).
    if (shared_.status_client_id == client_id_) {
      mosquitto_subscribe(client_.get(), nullptr,
                          (Endpoint().prefix + "/+/status").c_str(), 1);
    }
    backoff_.Reset();
  }

  void Subscribed() {
    if (subscribed_) return;
    subscribed_ = true;
    if (++shared_.subscribed == shared_.connections) {
      shared_.log.TellOnce("gathering " + shared_.topic + " from " + MaskedUrl(Endpoint()));
    }
  }

  // Checks one message and keeps its row for the next commit; a refused one
  // is logged and skipped.
  void Received(const mosquitto_message& message) {
    const std::string topic = message.topic != nullptr ? message.topic : "";
    try {
      const std::size_t most =
          topic.ends_with("/journal") ? kMaxJournalMessageBytes : kMaxRowMessageBytes;
      if (message.payloadlen < 0 || static_cast<std::size_t>(message.payloadlen) > most) {
        throw std::runtime_error("the message has " + std::to_string(message.payloadlen) +
                                 " bytes, more than " + std::to_string(most));
      }
      const std::string_view payload(static_cast<const char*>(message.payload),
                                     static_cast<std::size_t>(message.payloadlen));
      if (topic.ends_with("/status")) {
        BenchStatus status = ParseStatusMessage(payload);
        if (topic != StatusTopic(Endpoint().prefix, status.bench)) {
          throw std::runtime_error("its bench differs from the topic's");
        }
        // A bench online that this connection has not greeted yet: its rows
        // sent before may be lost with a broker's state, or queued for a
        // session that is gone.
        if (status.online && greeted_.insert(status.bench).second) to_greet_.push_back(status.bench);
        statuses_.push_back(std::move(status));
        return;
      }
      if (topic.ends_with("/journal")) {
        JournalMessage line = ParseJournalMessage(payload);
        if (topic != JournalTopic(Endpoint().prefix, line.bench)) {
          throw std::runtime_error("its bench differs from the topic's");
        }
        journal_.push_back(std::move(line));
        return;
      }
      RowMessage row = ParseRowMessage(payload);
      if (topic != RowTopic(Endpoint().prefix, row.bench, row.meter_serial)) {
        throw std::runtime_error("its bench or meter serial differs from the topic's");
      }
      // Of two messages about a row the one sent later wins: one from the
      // future would win against every change to come.
      const auto ahead = std::chrono::microseconds(row.sent_us) -
                         std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch());
      if (ahead > kMostAhead) {
        throw std::runtime_error(
            "it was sent " + std::to_string(std::chrono::duration_cast<std::chrono::minutes>(ahead).count()) +
            " min ahead of this computer's clock (is the bench's clock right?)");
      }
      rows_.push_back(std::move(row));
    } catch (const std::exception& e) {
      shared_.log.Skipped("skipped a message on \"" + topic.substr(0, 200) + "\": " + e.what());
    }
  }

  Shared& shared_;
  const std::string client_id_;
  MosquittoClient client_;
  std::vector<RowMessage> rows_;  // read, not yet committed
  std::vector<BenchStatus> statuses_;
  std::vector<JournalMessage> journal_;  // read, not yet committed
  std::set<std::string> greeted_;      // benches greeted on this connection
  std::vector<std::string> to_greet_;  // and about to be
  bool unacknowledged_ = false;   // rows handed to the writer that it may not have committed
  bool subscribed_ = false;
  std::string refused_;
  Backoff backoff_ = GatherBackoff();
};

// The shared-subscription group of one gatherer's connections.
std::string ShareGroupName(const std::string& client_id) {
  return "ionlog-" + TopicLevel(client_id);
}

// A subscription (levels after the prefix): one gatherer's connections split
// the messages between them, and so do gatherers of one --share group.
std::string Topic(const GathererOptions& options, const std::string& levels) {
  const std::string topic = options.endpoint.prefix + "/" + levels;
  if (!options.share.empty()) return "$share/" + options.share + "/" + topic;
  if (options.connections > 1) return "$share/" + ShareGroupName(options.client_id) + "/" + topic;
  return topic;
}

}  // namespace

void RunGatherer(const GathererOptions& options, const std::function<bool()>& stop) {
  CentralLog log(options.log);
  std::atomic<bool> stopping{false};
  RowWriter writer(options.conninfo, log, stopping);
  const int count = std::max(1, options.connections);
  const auto client_id = [&](int i) {
    return count == 1 ? options.client_id : options.client_id + "-" + std::to_string(i);
  };
  Shared shared{options,  Topic(options, "+/+/rows"), Topic(options, "+/journal"), client_id(1), log,
                writer,   stopping, count};
  std::vector<std::unique_ptr<Connection>> connections;
  std::vector<std::thread> threads;
  for (int i = 1; i <= shared.connections; ++i) {
    connections.push_back(std::make_unique<Connection>(shared, client_id(i)));
    threads.emplace_back([connection = connections.back().get()] { connection->Run(); });
  }
  while (!stop()) {
    std::this_thread::sleep_for(kStep / 2);
    log.Flush();
  }
  stopping = true;
  for (std::thread& thread : threads) thread.join();
}

}  // namespace ionlog
