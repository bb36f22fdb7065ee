// SPDX-License-Identifier: GPL-3.0-or-later
// The gatherer's loop over libmosquitto and the measurements table.
#include "central/gatherer.h"

#include <mosquitto.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "central/measurement_store.h"
#include "central/mqtt_client.h"
#include "central/row_message.h"

namespace ionlog {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kKeepAliveSeconds = 30;
constexpr auto kFirstRetry = std::chrono::milliseconds(250);
constexpr auto kLastRetry = std::chrono::seconds(5);
constexpr auto kStep = std::chrono::milliseconds(100);

// Carries rows from the broker to the database on the thread that calls Run. The callbacks
// Connected, Subscribed and Received run inside mosquitto_loop, so the members they share with Run
// need no lock, but a callback that waits holds up the whole loop. The broker and the database are
// reconnected separately: Run replaces client_, Received replaces store_.
class Gatherer {
 public:
  Gatherer(const GathererOptions& options, const std::function<bool()>& stop)
      : options_(options), stop_(stop) {}

  void Run() {
    OpenStore();  // the schema is ready, or the trouble shown, before the first row
    while (!stop_()) {
      // An empty client_ means not connected; the steps below reset it on trouble, and the next
      // turn comes back here.
      if (!client_ && !Connect()) {
        Pause();
        continue;
      }
      // Waits at most 100 ms for traffic, so stop_ is asked again soon even when no rows arrive.
      const int rc = mosquitto_loop(client_.get(), static_cast<int>(kStep.count()), 1);
      // Connected sets refused_ during the loop call above. It is tested before rc so that the
      // broker's own reason is logged and not just a lost connection, and the client is freed here
      // because a callback still runs inside that client's loop.
      if (!refused_.empty()) {
        Log(refused_);
        refused_.clear();
        client_.reset();
      } else if (rc != MOSQ_ERR_SUCCESS) {
        Log("lost the broker at " + MaskedUrl(options_.endpoint) + ": " + MosquittoErrorText(rc));
        client_.reset();
      }
      if (!client_) Pause();
    }
    if (client_) mosquitto_disconnect(client_.get());
  }

 private:
  // Connection trouble, once until something else happened.
  void Log(const std::string& text) {
    // Only a repeat of the last text is held back: A, A, B, A is logged as A, B, A. Tell does not
    // touch last_log_, so skipped messages in between do not bring a repeat back.
    if (text != last_log_) Tell(text);
    last_log_ = text;
  }
  // Every message skipped.
  void Tell(const std::string& text) {
    if (options_.log) options_.log(text);
  }

  // Waits before the next try, a little longer each time, asking stop_ often.
  void Pause() {
    const auto until = Clock::now() + retry_;
    while (!stop_() && Clock::now() < until) std::this_thread::sleep_for(kStep / 2);
    // The waits run 250, 500, 1000, 2000 and 4000 ms, then stay at 5 s until Connected sets them
    // back.
    retry_ = std::min<Clock::duration>(retry_ * 2, kLastRetry);
  }

  // Returns true once the connection is under way; whether the broker accepts it is learned later,
  // in Connected. A failure leaves client_ empty, which Run relies on.
  bool Connect() {
    try {
      client_ = NewMqttClient(options_.endpoint, options_.client_id, false, this);
    } catch (const std::exception& e) {
      Log(e.what());
      return false;
    }
    // The callbacks are plain C function pointers, so the lambdas capture nothing and get the
    // object back through self. They are set before connecting so that no answer is missed.
    mosquitto_connect_callback_set(client_.get(), [](mosquitto*, void* self, int code) {
      static_cast<Gatherer*>(self)->Connected(code);
    });
    mosquitto_subscribe_callback_set(client_.get(),
                                     [](mosquitto*, void* self, int, int, const int*) {
                                       static_cast<Gatherer*>(self)->Subscribed();
                                     });
    mosquitto_message_callback_set(client_.get(),
                                   [](mosquitto*, void* self, const mosquitto_message* message) {
                                     static_cast<Gatherer*>(self)->Received(*message);
                                   });
    const int rc = mosquitto_connect(client_.get(), options_.endpoint.host.c_str(),
                                     options_.endpoint.port, kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
      Log("cannot reach the broker at " + MaskedUrl(options_.endpoint) + ": " +
          MosquittoErrorText(rc));
      client_.reset();
      return false;
    }
    return true;
  }

  void Connected(int code) {
    if (code != 0) {
      refused_ = "the broker at " + MaskedUrl(options_.endpoint) +
                 " refused the connection: " + ConnackText(code);
      return;
    }
    // Each + matches exactly one level, here the bench and the meter serial: the prefix "lab"
    // gives "lab/+/+/rows". With the share "g" it becomes "$share/g/lab/+/+/rows", and the broker
    // hands each message to one member of that group.
    std::string topic = options_.endpoint.prefix + "/+/+/rows";
    if (!options_.share.empty()) topic = "$share/" + options_.share + "/" + topic;
    topic_ = topic;
    // Quality of service 1 delivers at least once, so the same row may arrive again.
    mosquitto_subscribe(client_.get(), nullptr, topic.c_str(), 1);
    // Set back only when the broker has accepted; one that answers and then refuses keeps the
    // waits growing.
    retry_ = kFirstRetry;
  }

  void Subscribed() { Log("gathering " + topic_ + " from " + MaskedUrl(options_.endpoint)); }

  // Connects to the database when not connected; false (and a line in the
  // log) when it is unavailable.
  bool OpenStore() {
    // Received calls this for each row, so an open store is kept and used again.
    if (store_) return true;
    try {
      store_ = std::make_unique<MeasurementStore>(options_.conninfo);
      Log("writing to the database");
      return true;
    } catch (const DatabaseUnavailable& e) {
      Log(std::string("the database is unavailable: ") + e.what());
      return false;
    }
  }

  // Checks one message; nullopt (and a line in the log) when it is refused.
  std::optional<RowMessage> Checked(const mosquitto_message& message) {
    const std::string topic = message.topic != nullptr ? message.topic : "";
    try {
      if (message.payloadlen < 0 ||
          static_cast<std::size_t>(message.payloadlen) > kMaxRowMessageBytes) {
        throw std::runtime_error("the message has " + std::to_string(message.payloadlen) +
                                 " bytes, more than " + std::to_string(kMaxRowMessageBytes));
      }
      RowMessage row = ParseRowMessage(std::string_view(
          static_cast<const char*>(message.payload), static_cast<std::size_t>(message.payloadlen)));
      // The topic is built again from the row's own bench and serial and must match whole, so a
      // row cannot come in under another bench's or meter's topic.
      if (topic != RowTopic(options_.endpoint.prefix, row.bench, row.meter_serial)) {
        throw std::runtime_error("its bench or meter serial differs from the topic's");
      }
      return row;
    } catch (const std::exception& e) {
      Tell("skipped a message on \"" + topic.substr(0, 200) + "\": " + e.what());
      return std::nullopt;
    }
  }

  // Runs on the loop: the acknowledgement goes out when this returns, so it
  // returns only when the row is committed, refused, or the gatherer stops.
  void Received(const mosquitto_message& message) {
    const std::optional<RowMessage> row = Checked(message);
    if (!row) return;
    // Separate from retry_, so trouble with the database does not lengthen the waits for the
    // broker.
    Clock::duration retry = kFirstRetry;
    while (true) {
      try {
        // When the store cannot be opened, control falls through to the stop test and the wait
        // below, with the row still in hand.
        if (OpenStore()) {
          store_->Upsert(*row);
          return;
        }
      } catch (const DatabaseUnavailable& e) {
        // Dropping the store makes OpenStore connect anew on the next pass.
        store_.reset();
        Log(std::string("the database is unavailable: ") + e.what());
      } catch (const RowRefused& e) {
        // A refusal concerns this row alone: the store is kept and the row given up, so it cannot
        // block the rows behind it.
        Tell("skipped row " + std::to_string(row->record) + " of bench \"" + row->bench +
             "\": the database refused it: " + e.what());
        return;
      }
      if (stop_()) {
        // Unacknowledged: the broker sends it again to the next run.
        mosquitto_disconnect(client_.get());
        return;
      }
      const auto until = Clock::now() + retry;
      while (!stop_() && Clock::now() < until) std::this_thread::sleep_for(kStep / 2);
      retry = std::min<Clock::duration>(retry * 2, kLastRetry);
    }
  }

  // Both are references, so the caller's options and stop function must live until Run returns.
  const GathererOptions& options_;
  const std::function<bool()>& stop_;
  MosquittoClient client_;
  std::unique_ptr<MeasurementStore> store_;
  std::string refused_;
  std::string topic_;
  Clock::duration retry_ = kFirstRetry;
  std::string last_log_;
};

}  // namespace

// Blocks the caller until stop returns true; stop is asked between turns and during waits.
void RunGatherer(const GathererOptions& options, const std::function<bool()>& stop) {
  Gatherer(options, stop).Run();
}

}  // namespace ionlog
