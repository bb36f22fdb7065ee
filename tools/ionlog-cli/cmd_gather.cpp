// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli gather: gathers the rows every bench publishes into the
// PostgreSQL table measurements, until Ctrl+C.
#include <atomic>
#include <cstdio>
#include <thread>

#include "central/gatherer.h"
#include "central/row_publisher.h"
#include "cli_mqtt.h"
#include "commands.h"
#include "platform/signal_wait.h"

namespace ionlog::cli {
namespace {

// One connection commits up to the broker's in-flight window (mosquitto: 20
// messages) at a time; more connections let one transaction carry more.
constexpr int kDefaultConnections = 1;

int RunGather(const std::vector<std::string>& arguments);

const CliRegistrar kGatherRegistrar(
    {"gather",
     "gather --mqtt mqtt[s]://[USER@]HOST[:PORT]/PREFIX --db CONNINFO [--client-id ID] "
     "[--share GROUP] [--connections N] [--ca-file F] [--password-file F]",
     "gather the rows of every bench into the PostgreSQL table measurements, until Ctrl+C",
     RunGather});

int RunGather(const std::vector<std::string>& arguments) {
  const CliArgs args = ParseCliArgs(
      arguments, {"mqtt", "db", "client-id", "share", "connections", "ca-file", "password-file"});
  if (args.help) {
    PrintUsage(CliCommands().at("gather"));
    return 0;
  }
  if (!args.positional.empty()) throw CliUsageError("gather takes no file");
  if (!args.options.contains("mqtt")) throw CliUsageError("--mqtt is required");
  if (!args.options.contains("db")) throw CliUsageError("--db is required");
  GathererOptions options;
  options.endpoint = EndpointOption(args, "mqtt");
  options.conninfo = args.options.at("db");
  const auto client_id = args.options.find("client-id");
  options.client_id =
      client_id == args.options.end() ? "ionlog-gather-" + HostName() : client_id->second;
  if (const auto share = args.options.find("share"); share != args.options.end()) {
    options.share = share->second;
    if (options.share.empty() || options.share.find_first_of("/+#") != std::string::npos) {
      throw CliUsageError("--share takes a name without / + #");
    }
  }
  options.connections = WholeOption(args, "connections", kDefaultConnections, 1, 64);
  options.log = [](const std::string& text) {
    std::fprintf(stderr, "gather: %s\n", text.c_str());
    std::fflush(stderr);
  };
  SignalWait signals;
  std::atomic<bool> stop{false};
  std::thread gatherer([&] { RunGatherer(options, [&stop] { return stop.load(); }); });
  while (!signals.Wait(std::nullopt)) {
  }
  stop = true;
  gatherer.join();
  return 0;
}

}  // namespace
}  // namespace ionlog::cli
