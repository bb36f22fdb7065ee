// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-sim: the simulated ion meter on a pseudo-terminal, for trying the
// program or another client without an instrument. Prints the terminal's path
// on its first line and runs until Ctrl+C (or SIGTERM).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/sim/simulated_meter.h"
#include "platform/signal_wait.h"

namespace {

using ionlog::SimOptions;

constexpr char kUsage[] =
    "Usage: ionlog-sim [OPTIONS]\n"
    "Runs a simulated ion meter on a pseudo-terminal; the first line printed is\n"
    "the terminal to open as the serial port. Ends on Ctrl+C or SIGTERM.\n"
    "\n"
    "  -h, --help               show this text\n"
    "  --version                print the version\n"
    "Line:\n"
    "  --port NAME              serve this serial port (one end of a null-modem\n"
    "                           pair) instead; Windows has no pseudo-terminals\n"
    "Pacing:\n"
    "  --syn-interval MS        one SYN every MS ms while idle (300)\n"
    "  --reply-delay MS         from a request to its reply (10)\n"
    "  --ack-timeout MS         a notebook download ends without an ACK (1000)\n"
    "  --clear-delay MS         erasing the notebook, before the ACK (500)\n"
    "  --wire-pacing            send bytes one by one at 9600 baud\n"
    "  --live                   value and temperature wander a little\n"
    "State:\n"
    "  --serial N               serial number (1234)\n"
    "  --unit U --channel C     current unit code and channel\n"
    "  --value X --temperature T  live reading\n"
    "  --notebook N             records in the notebook, 0 to 512 (24)\n"
    "  --clock 'YYYY-MM-DD hh:mm:ss'  a fixed meter clock (default: local time)\n"
    "Faults:\n"
    "  --silent                 send nothing at all\n"
    "  --bad-reply-crc          every reply and notebook block has a bad ReplyCrc\n"
    "  --bad-record-crc K       notebook block K has a bad RecordCrc\n"
    "  --notebook-stop-after K  the notebook download stops after K blocks\n"
    "  --syn-burst              SYNs every 10 ms, too quick for the handshake\n"
    "  --noise                  a stray byte halfway between SYNs\n"
    "  --nan-value              the value is NaN\n"
    "  --nan-temperature        the temperature is NaN\n"
    "  --invalid-date           the meter's date has month 13\n"
    "  --no-clear-ack           clearing the notebook sends no ACK\n";

int ToInt(const std::string& option, const std::string& text, int low, int high) {
  std::size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || value < low || value > high) {
    throw std::runtime_error("--" + option + " wants a whole number from " + std::to_string(low) +
                             " to " + std::to_string(high) + ", not '" + text + "'");
  }
  return value;
}

float ToFloat(const std::string& option, const std::string& text) {
  std::size_t used = 0;
  float value = 0;
  try {
    value = std::stof(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size()) throw std::runtime_error("--" + option + " wants a number");
  return value;
}

ionlog::LocalDateTime ToClock(const std::string& text) {
  ionlog::LocalDateTime t;
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                  &t.second) != 6) {
    throw std::runtime_error("--clock wants 'YYYY-MM-DD hh:mm:ss'");
  }
  return t;
}

SimOptions ParseOptions(const std::vector<std::string>& args) {
  SimOptions o;
  int notebook_records = -1;
  using Ms = std::chrono::milliseconds;
  const std::map<std::string, std::function<void()>> flags = {
      {"wire-pacing", [&] { o.wire_pacing = true; }},
      {"live", [&] { o.live_values = true; }},
      {"silent", [&] { o.faults.silent = true; }},
      {"bad-reply-crc", [&] { o.faults.bad_reply_crc = true; }},
      {"syn-burst", [&] { o.faults.syn_burst = true; }},
      {"noise", [&] { o.faults.noise = true; }},
      {"nan-value", [&] { o.faults.nan_value = true; }},
      {"nan-temperature", [&] { o.faults.nan_temperature = true; }},
      {"invalid-date", [&] { o.faults.invalid_date = true; }},
      {"no-clear-ack", [&] { o.faults.no_clear_ack = true; }},
  };
  const std::map<std::string, std::function<void(const std::string&, const std::string&)>> values =
      {
          {"syn-interval", [&](auto& n, auto& v) { o.syn_interval = Ms(ToInt(n, v, 1, 60000)); }},
          {"reply-delay", [&](auto& n, auto& v) { o.reply_delay = Ms(ToInt(n, v, 0, 60000)); }},
          {"ack-timeout", [&](auto& n, auto& v) { o.ack_timeout = Ms(ToInt(n, v, 1, 60000)); }},
          {"clear-delay", [&](auto& n, auto& v) { o.clear_delay = Ms(ToInt(n, v, 0, 60000)); }},
          {"serial", [&](auto& n, auto& v) { o.state.serial_number = ToInt(n, v, 0, 65535); }},
          {"unit", [&](auto& n, auto& v) { o.state.live.unit = ToInt(n, v, 0, 255); }},
          {"channel", [&](auto& n, auto& v) { o.state.live.channel = ToInt(n, v, 0, 255); }},
          {"value", [&](auto& n, auto& v) { o.state.live.value = ToFloat(n, v); }},
          {"temperature", [&](auto& n, auto& v) { o.state.live.temperature = ToFloat(n, v); }},
          {"notebook", [&](auto& n, auto& v) { notebook_records = ToInt(n, v, 0, 512); }},
          {"port", [&](auto&, auto& v) { o.port = v; }},
          {"clock",
           [&](auto&, auto& v) {
             const ionlog::LocalDateTime fixed = ToClock(v);
             o.clock = [fixed] { return fixed; };
           }},
          {"bad-record-crc",
           [&](auto& n, auto& v) { o.faults.bad_record_crc_block = ToInt(n, v, 1, 512); }},
          {"notebook-stop-after",
           [&](auto& n, auto& v) { o.faults.notebook_stop_after = ToInt(n, v, 0, 512); }},
      };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string name = args[i].starts_with("--") ? args[i].substr(2) : args[i];
    if (auto flag = flags.find(name); flag != flags.end()) {
      flag->second();
    } else if (auto value = values.find(name); value != values.end()) {
      if (i + 1 >= args.size()) throw std::runtime_error("--" + name + " needs a value");
      value->second(name, args[++i]);
    } else {
      throw std::runtime_error("unknown option " + args[i] + " (see --help)");
    }
  }
  if (notebook_records >= 0) {
    o.state.notebook = ionlog::DemoMeterState(notebook_records, o.clock()).notebook;
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("ionlog-sim %s\n", IONLOG_VERSION);
      return 0;
    }
  }
  try {
    SimOptions options = ParseOptions(args);
    // Before the meter's thread, which must leave Ctrl+C to this one.
    ionlog::SignalWait signals;
    ionlog::SimulatedMeter meter(std::move(options));
    std::printf("%s\n", meter.SlavePath().c_str());
    std::fflush(stdout);
    while (!signals.Wait(std::nullopt)) {
    }
    meter.Stop();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ionlog-sim: %s\n", e.what());
    return 1;
  }
}
