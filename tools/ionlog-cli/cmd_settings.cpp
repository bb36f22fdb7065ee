// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli settings: reads the meter's settings as the mode/unit/channel
// dialog shows them, and changes one of them as the dialog's lists do.
#include <cstdio>
#include <stdexcept>

#include "commands.h"
#include "device_session.h"

namespace ionlog::cli {
namespace {

// Reads the meter's settings through a worker and either prints them or sends one change. Option
// parsing stores at most one SetRequest. When the settings arrive, the host's dialog callback
// prints them, or checks the request against them and starts a set command; the refresh callback
// then prints the changed settings. RunSettings derives the exit status from which callbacks ran
// and from any error they kept.
constexpr int kFirstChannel = 1;
constexpr int kLastChannel = 5;

void PrintSettings(const SettingsDialogContents& contents) {
  std::printf("%s\n", contents.label_text.c_str());
  std::printf("Режим:\n");
  for (std::size_t i = 0; i < contents.modes.size(); ++i) {
    // The index is signed, so the loop counter is cast to compare; an index outside the list, such
    // as -1, marks no line.
    const bool current = static_cast<int>(i) == contents.mode_index;
    std::printf("%s%s\n", current ? "*" : " ", contents.modes[i].text.c_str());
  }
  std::printf("Размерность:\n");
  for (std::size_t i = 0; i < contents.units.size(); ++i) {
    const bool current = static_cast<int>(i) == contents.unit_index;
    std::printf("%s%3d %s\n", current ? "*" : " ", contents.units[i].code,
                contents.units[i].text.c_str());
  }
  std::printf("Канал: %s\n", contents.chan_text.c_str());
  std::fflush(stdout);
}

// The set command an option asks for, with what the dialog would send: the
// position of mode K in the meter's list, unit code U if the list offers it,
// channel C.
struct SetRequest {
  DeviceCommand command;
  int value;
};

struct SettingsOptions {
  std::string port;
  std::optional<SetRequest> request;  // none: only show them
  bool trace = false;
};

void DeclareSettings(CLI::App& command, SettingsOptions& options) {
  DeclarePort(command, options.port);
  // Builds one parse callback per option. The command is captured by value because the parameter
  // is gone when the callback runs; options is captured by reference and must outlive parsing.
  const auto set = [&options](DeviceCommand device_command) {
    return [&options, device_command](int value) {
      options.request = SetRequest{device_command, value};
    };
  };
  CLI::Option* mode = AddWholeOption(command, "--mode", "K",
                                     "set the mode numbered K in the meter's list (0 to 255)", 0,
                                     255, set(DeviceCommand::SetMode));
  CLI::Option* unit =
      AddWholeOption(command, "--unit", "U",
                     "set the unit of code U, if the meter offers it for its current unit", 0, 255,
                     set(DeviceCommand::SetUnit));
  CLI::Option* chan = AddWholeOption(command, "--chan", "C", "set channel C", kFirstChannel,
                                     kLastChannel, set(DeviceCommand::SetChannel));
  // The three calls cover every pair, so two changes cannot be given together and one overwrite
  // the other in request.
  mode->excludes(unit)->excludes(chan);
  unit->excludes(chan);
  DeclareTrace(command, options.trace);
}

// Converts the request into the byte to send, checked against what the meter has just listed. It
// throws when the mode or unit is not in the list.
std::uint8_t Parameter(const SetRequest& request, const SettingsDialogContents& contents) {
  switch (request.command) {
    case DeviceCommand::SetMode:
      for (std::size_t i = 0; i < contents.modes.size(); ++i) {
        // The position is sent, not the mode number: with listed values 0, 2 and 5, --mode 5 gives
        // 2.
        if (contents.modes[i].value == request.value) return static_cast<std::uint8_t>(i);
      }
      throw std::runtime_error("the meter offers no mode " + std::to_string(request.value));
    case DeviceCommand::SetUnit:
      for (const UnitItem& unit : contents.units) {
        if (unit.code == request.value) return unit.code;
      }
      throw std::runtime_error("the meter offers no unit " + std::to_string(request.value) +
                               " for its current unit");
    // A channel needs no lookup: parsing has already held it to 1 to 5, which fits the byte.
    default:
      return static_cast<std::uint8_t>(request.value);
  }
}

int RunSettings(const SettingsOptions& settings) {
  const std::optional<SetRequest>& request = settings.request;
  SignalWait signals;
  PrepareDevice(settings.trace);
  const WorkerOptions options = ConsoleWorkerOptions();
  ConsoleHost host(signals);
  host.SetTable(nullptr);
  bool shown = false;
  bool refreshed = false;
  std::string error;
  // Both callbacks are set before StartWorker, so they are in place when the reply comes. They
  // write to locals of this function, which are read after RunWorker.
  host.on_settings_dialog = [&](const SettingsDialogContents& contents,
                                TIonRSThread& settings_worker) {
    shown = true;
    if (!request) {
      PrintSettings(contents);
      return;
    }
    // The error is kept as text and thrown again after RunWorker, so it does not pass through the
    // code that called this callback.
    try {
      const auto set_worker =
          settings_worker.StartSetCommand(request->command, Parameter(*request, contents));
      // Waits here so that the change has ended before the callback returns to the reading worker.
      if (set_worker) set_worker->WaitUntilEnded();
    } catch (const std::exception& e) {
      error = e.what();
    }
  };
  host.on_refresh = [&](const SettingsDialogContents& contents) {
    refreshed = true;
    PrintSettings(contents);
  };
  const auto worker =
      TIonRSThread::StartWorker(host, false, kBaud, settings.port, DeviceCommand::ReadSettings,
                                options);
  if (!worker) return 1;
  RunWorker(*worker, host, signals);
  // Tested before refreshed: a mode that is not offered also leaves refreshed false, and would
  // otherwise be reported as a meter that did not answer.
  if (!error.empty()) throw std::runtime_error(error);
  // A meter that never answered was reported as such ("no answer from the meter").
  if (!shown) {
    if (!host.MessageShown()) std::fprintf(stderr, "the meter's reply cannot be used\n");
    return 1;
  }
  // Showing the dialog contents is not enough for a change; only the refresh callback counts as
  // its success.
  if (request && !refreshed) {
    if (!host.MessageShown()) std::fprintf(stderr, "the meter did not answer the change\n");
    return 1;
  }
  return 0;
}

const CliRegistrar kSettings(MakeCliCommand(
    "settings", "show the meter's settings; set mode number K, unit code U or channel C",
    DeclareSettings, RunSettings));

}  // namespace
}  // namespace ionlog::cli
