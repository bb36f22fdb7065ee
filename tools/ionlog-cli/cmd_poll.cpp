// ionlog-cli poll: polls the meter like Start/Stop of the window, one row per
// answered tick, until --count rows or Ctrl+C.
#include <cstdio>
#include <stdexcept>

#include "commands.h"
#include "device_session.h"

namespace ionlog::cli {
namespace {

constexpr int kBaud = 9600;
constexpr double kDefaultIntervalSeconds = 3;

int RunPoll(const std::vector<std::string>& arguments);

const CliRegistrar kRegistrar(
    {"poll", "poll --port P [--interval S] [--count N] [--trace] FILE.dbf",
     "poll as Start/Stop do; one line per stored row; stop after N rows or on Ctrl+C", RunPoll});

// The value of --name as a number above zero; fallback when the option is absent.
double PositiveOption(const CliArgs& args, const std::string& name, double fallback, bool whole) {
  const auto found = args.options.find(name);
  if (found == args.options.end()) return fallback;
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(found->second, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != found->second.size() || !(value > 0) || (whole && value != static_cast<int>(value))) {
    throw std::runtime_error("--" + name + " needs a positive " + (whole ? "whole " : "") +
                             "number");
  }
  return value;
}

int RunPoll(const std::vector<std::string>& arguments) {
  const CliArgs args = ParseCliArgs(arguments, {"port", "interval", "count"}, {"trace"});
  if (args.help) {
    PrintUsage(CliCommands().at("poll"));
    return 0;
  }
  if (args.positional.size() != 1) throw std::runtime_error("poll needs one FILE.dbf");
  const std::string port = PortOption(args);
  const Ticks ticks{std::chrono::duration<double>(
                        PositiveOption(args, "interval", kDefaultIntervalSeconds, false)),
                    static_cast<int>(PositiveOption(args, "count", 0, true))};
  SignalWait signals;
  PrepareDevice(args);
  MeasurementTable table;
  OpenOrCreateDataFile(table, args.positional[0]);
  ConsoleHost host(&table, signals);
  const auto worker = TIonRSThread::StartWorker(
      host, true, kBaud, port, DeviceCommand::ReadMeasurement, ConsoleWorkerOptions());
  if (!worker) return 1;
  RunWorker(*worker, host, signals, ticks);
  return host.MessageShown() ? 1 : 0;
}

}  // namespace
}  // namespace ionlog::cli
