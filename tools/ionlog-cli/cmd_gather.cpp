// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli gather: gathers the rows every bench publishes into the
// PostgreSQL table measurements, until Ctrl+C.
#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "central/row_publisher.h"
#include "cli_db.h"
#include "cli_mqtt.h"
#include "commands.h"
#include "gather/gatherer.h"
#include "platform/account.h"
#include "platform/signal_wait.h"

namespace ionlog::cli {
namespace {

// One connection commits up to the broker's in-flight window (mosquitto: 20
// messages) at a time; more connections let one transaction carry more.
constexpr int kDefaultConnections = 1;

struct GatherOptions {
  MqttAddressOptions address;
  std::string db;
  std::string client_id;  // empty: ionlog-gather-HOST
  std::string share;      // empty: no shared subscription
  int connections = kDefaultConnections;
  bool no_receipts = false;
};

void DeclareGather(CLI::App& command, GatherOptions& options) {
  command.add_option("--mqtt", options.address.url, "the broker, and the PREFIX the benches publish under")
      ->type_name("mqtt[s]://[USER@]HOST[:PORT]/PREFIX")
      ->required();
  command.add_option("--db", options.db, "the PostgreSQL database (a libpq connection string or URI, no password)")
      ->type_name("CONNINFO")
      ->required();
  command.add_option("--client-id", options.client_id, "the MQTT client id (ionlog-gather-HOST)")
      ->type_name("ID");
  AddCheckedOption(command, "--share", "GROUP",
                   "share the rows with the other gatherers of this group (MQTT $share)",
                   [&options](const std::string& group) {
                     // GROUP becomes one level of the topic filter $share/GROUP/..., so a slash
                     // would end it early and + or # are wildcards. An empty name is refused
                     // because an empty share already means no shared subscription.
                     if (group.empty() || group.find_first_of("/+#") != std::string::npos) {
                       throw CLI::ValidationError("--share takes a name without / + #");
                     }
                     options.share = group;
                   });
  AddWholeOption(command, "--connections", "N",
                 "N connections to the broker and the database, 1 to 64 (1)", 1, 64,
                 [&options](int connections) { options.connections = connections; });
  command.add_flag("--no-receipts", options.no_receipts,
                   "tell the benches nothing of what was committed (they keep every row as not "
                   "delivered and send it again): only to measure what receipts cost");
  DeclareMqttFiles(command, options.address);
}

// Runs RunGatherer on its own thread while this one waits for a signal. The options are converted
// before the thread starts, so an exception from EndpointOption or DbOption leaves no thread to
// join.
int RunGather(const GatherOptions& gather) {
  GathererOptions options;
  options.endpoint = EndpointOption(gather.address, "--mqtt");
  options.conninfo = DbOption(gather.db);
  // An MQTT broker drops the older connection when a second client arrives with the same id, so
  // two gatherers on one host need different --client-id values.
  options.client_id = gather.client_id.empty() ? "ionlog-gather-" + HostName() : gather.client_id;
  options.share = gather.share;
  options.connections = gather.connections;
  options.receipts = !gather.no_receipts;
  options.log = [](const std::string& text) {
    std::fprintf(stderr, "gather: %s\n", text.c_str());
    std::fflush(stderr);
  };
  // Must come before the thread: a new thread inherits the signal mask of the one that starts it.
  SignalWait signals;
  std::atomic<bool> stop{false};
  // The thread uses options and stop by reference; both live in this function, which does not
  // return before the join.
  std::thread gatherer([&] { RunGatherer(options, [&stop] { return stop.load(); }); });
  while (!signals.Wait(std::nullopt)) {
  }
  // Set before the join, which waits until RunGatherer has seen the flag through its callback and
  // returned.
  stop = true;
  gatherer.join();
  return 0;
}

const CliRegistrar kGather(MakeCliCommand(
    "gather", "gather the rows of every bench into the PostgreSQL table measurements, until Ctrl+C",
    DeclareGather, RunGather));

}  // namespace
}  // namespace ionlog::cli
