// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-sim: the simulated ion meter on a pseudo-terminal, for trying the
// program or another client without an instrument. Prints the terminal's path
// on its first line and runs until Ctrl+C (or SIGTERM).
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "command_line.h"
#include "device/sim/simulated_meter.h"
#include "platform/console.h"
#include "platform/signal_wait.h"

namespace {

using ionlog::SimOptions;
using Ms = std::chrono::milliseconds;

// Fills a SimOptions from the command line, starts a simulated meter with it and waits for a
// signal to stop. Most options write straight into the struct through references or small setters.
// The notebook size is held apart and applied after the parse, because building the records needs
// the final clock. The exit status is 0 after a normal stop, --help or --version, 2 for a bad
// command line and 1 when the meter fails.
constexpr char kDescription[] =
    "Runs a simulated ion meter on a pseudo-terminal; the first line printed is\n"
    "the terminal to open as the serial port. Ends on Ctrl+C or SIGTERM.";

ionlog::LocalDateTime ToClock(const std::string& text) {
  ionlog::LocalDateTime t;
  // All six numbers must be read: "2024-05-01 12:30" yields five and is refused.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                  &t.second) != 6) {
    throw CLI::ValidationError("--clock takes 'YYYY-MM-DD hh:mm:ss'");
  }
  return t;
}

// A pacing option: whole milliseconds from min to 60000.
void AddMs(CLI::App& app, const std::string& name, const std::string& description, int min,
           Ms& target) {
  // The setter runs during the parse and writes through a reference, so target must still exist
  // then. A value such as 250 arrives as a plain int and is stored as 250 ms.
  ionlog::AddWholeOption(app, name, "MS", description, min, 60000,
                         [&target](int ms) { target = Ms(ms); })
      ->group("Pacing");
}

// Declares every option on app; notebook_records is set by --notebook.
void DeclareOptions(CLI::App& app, SimOptions& o, std::optional<int>& notebook_records) {
  using ionlog::AddWholeOption;
  app.add_option("--port", o.port,
                 "serve this serial port (one end of a null-modem pair) instead; Windows has no "
                 "pseudo-terminals")
      ->type_name("NAME")
      ->group("Line");
  AddMs(app, "--syn-interval", "one SYN every MS ms while idle (300)", 1, o.syn_interval);
  AddMs(app, "--reply-delay", "from a request to its reply (10)", 0, o.reply_delay);
  AddMs(app, "--ack-timeout", "a notebook download ends without an ACK (1000)", 1, o.ack_timeout);
  AddMs(app, "--clear-delay", "erasing the notebook, before the ACK (500)", 0, o.clear_delay);
  app.add_flag("--wire-pacing", o.wire_pacing, "send bytes one by one at 9600 baud")
      ->group("Pacing");
  app.add_flag("--live", o.live_values, "value and temperature wander a little")->group("Pacing");
  AddWholeOption(app, "--serial", "N", "serial number (1234)", 0, 65535,
                 [&o](int serial) { o.state.serial_number = serial; })
      ->group("State");
  AddWholeOption(app, "--unit", "U", "current unit code", 0, 255,
                 [&o](int unit) { o.state.live.unit = unit; })
      ->group("State");
  AddWholeOption(app, "--channel", "C", "current channel", 0, 255,
                 [&o](int channel) { o.state.live.channel = channel; })
      ->group("State");
  app.add_option("--value", o.state.live.value, "live reading: the value")
      ->type_name("X")
      ->group("State");
  app.add_option("--temperature", o.state.live.temperature, "live reading: the temperature")
      ->type_name("T")
      ->group("State");
  AddWholeOption(app, "--notebook", "N", "records in the notebook, 0 to 512 (24)", 0, 512,
                 [&notebook_records](int records) { notebook_records = records; })
      ->group("State");
  ionlog::AddCheckedOption(app, "--clock", "'YYYY-MM-DD hh:mm:ss'",
                           "a fixed meter clock (default: local time)",
                           [&o](const std::string& text) {
                             const ionlog::LocalDateTime fixed = ToClock(text);
                             // The text is read once and the closure returns that same time on
                             // every call, so the meter's clock stands still.
                             o.clock = [fixed] { return fixed; };
                           })
      ->group("State");
  app.add_flag("--silent", o.faults.silent, "send nothing at all")->group("Faults");
  app.add_flag("--bad-reply-crc", o.faults.bad_reply_crc,
               "every reply and notebook block has a bad ReplyCrc")
      ->group("Faults");
  // Blocks are numbered from 1 here, while --notebook-stop-after takes a count and so allows 0 as
  // well.
  AddWholeOption(app, "--bad-record-crc", "K", "notebook block K has a bad RecordCrc", 1, 512,
                 [&o](int block) { o.faults.bad_record_crc_block = block; })
      ->group("Faults");
  AddWholeOption(app, "--notebook-stop-after", "K", "the notebook download stops after K blocks",
                 0, 512, [&o](int blocks) { o.faults.notebook_stop_after = blocks; })
      ->group("Faults");
  app.add_flag("--syn-burst", o.faults.syn_burst, "SYNs every 10 ms, too quick for the handshake")
      ->group("Faults");
  app.add_flag("--noise", o.faults.noise, "a stray byte halfway between SYNs")->group("Faults");
  app.add_flag("--nan-value", o.faults.nan_value, "the value is NaN")->group("Faults");
  app.add_flag("--nan-temperature", o.faults.nan_temperature, "the temperature is NaN")
      ->group("Faults");
  app.add_flag("--invalid-date", o.faults.invalid_date, "the meter's date has month 13")
      ->group("Faults");
  app.add_flag("--no-clear-ack", o.faults.no_clear_ack, "clearing the notebook sends no ACK")
      ->group("Faults");
}

}  // namespace

int main(int argc, char** argv) {
  // The options declared below hold references to these variables, so they are declared before app
  // and outlive it.
  SimOptions options;
  std::optional<int> notebook_records;
  bool version = false;
  CLI::App app(kDescription, "ionlog-sim");
  app.add_flag("--version", version, "print the version");
  DeclareOptions(app, options, notebook_records);
  try {
    // False means that help was asked for; a bad line arrives as an exception instead.
    if (!ionlog::ParseArguments(app, ionlog::Utf8Arguments(argc, argv))) {
      std::fputs(app.help().c_str(), stdout);
      return 0;
    }
  } catch (const ionlog::CommandLineError& e) {
    std::fprintf(stderr, "ionlog-sim: %s (see --help)\n", e.what());
    return 2;
  }
  // Looked at only after the whole line was parsed, so a bad option next to --version still ends
  // with 2.
  if (version) {
    std::printf("ionlog-sim %s\n", IONLOG_VERSION);
    return 0;
  }
  if (notebook_records) {
    // Only the notebook is taken from the demo state, so values set by --serial, --unit and the
    // like stay as given. With --notebook 5 and a fixed --clock, five records are asked for at
    // that fixed time. Without --notebook the state's own default stays. This must come before
    // options is moved into the meter.
    options.state.notebook = ionlog::DemoMeterState(*notebook_records, options.clock()).notebook;
  }
  try {
    // Before the meter's thread, which must leave Ctrl+C to this one.
    ionlog::SignalWait signals;
    // Takes the options over; they must not be read after this line.
    ionlog::SimulatedMeter meter(std::move(options));
    std::printf("%s\n", meter.SlavePath().c_str());
    // A script usually reads the path through a pipe, where it would otherwise sit in the buffer
    // while this program waits.
    std::fflush(stdout);
    // Wait can also return without a signal having come, so it is called again until one has.
    while (!signals.Wait(std::nullopt)) {
    }
    // Stopped here, inside the try, so that an exception on the way down is still reported and
    // ends with 1.
    meter.Stop();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ionlog-sim: %s\n", e.what());
    return 1;
  }
}
