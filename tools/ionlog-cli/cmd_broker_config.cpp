// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli broker-config: the set-up of a lab's mosquitto as a shell script
// to run as root: a user per bench and per gatherer, an ACL in which a bench
// writes only under its own name and reads only its own receipts, and only
// the gatherers read the rows and send the receipts, and
// client ids bound to the user names, so that nobody takes over a
// gatherer's session and the rows queued for it.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "commands.h"

namespace ionlog::cli {
namespace {

constexpr char kFolder[] = "/etc/mosquitto";

struct BrokerConfigOptions {
  std::string prefix;
  std::vector<std::string> benches;
  std::vector<std::string> gatherers;
};

// A name that is one topic level and one user name of the password file and
// the ACL, as written.
void CheckName(const std::string& option, const std::string& name) {
  if (name.empty()) throw CliUsageError(option + " takes a name, not an empty one");
  for (const unsigned char c : name) {
    if (c <= ' ' || c == 0x7f || c == '/' || c == '+' || c == '#' || c == ':' || c == '%' ||
        c == '\'' || c == '"' || c == '\\') {
      throw CliUsageError(option + " " + name +
                          ": a name may not hold spaces, control characters or / + # : % ' \" \\");
    }
  }
}

void DeclareBrokerConfig(CLI::App& command, BrokerConfigOptions& options) {
  command.add_option("--prefix", options.prefix, "the topic prefix the benches publish under")
      ->type_name("PREFIX")
      ->required();
  command
      .add_option("--bench", options.benches,
                  "a bench: its user, whose name is the bench's --bench NAME (repeat for each)")
      ->type_name("NAME")
      ->required();
  command
      .add_option("--gatherer", options.gatherers,
                  "a gatherer: its user, the one that reads the rows (repeat for each)")
      ->type_name("NAME")
      ->required();
}

int RunBrokerConfig(const BrokerConfigOptions& options) {
  const std::string& prefix = options.prefix;
  if (prefix.empty() || prefix.starts_with('/') || prefix.ends_with('/') ||
      prefix.find_first_of("+#%'\"\\ \t\n") != std::string::npos) {
    throw CliUsageError("--prefix takes topic levels without + # % quotes or spaces, as in lab or "
                        "site/lab");
  }
  std::set<std::string> names;
  for (const std::string& bench : options.benches) CheckName("--bench", bench);
  for (const std::string& gatherer : options.gatherers) CheckName("--gatherer", gatherer);
  for (const auto* list : {&options.benches, &options.gatherers}) {
    for (const std::string& name : *list) {
      if (!names.insert(name).second) throw CliUsageError(name + " is named twice");
    }
  }
  std::printf(
      "#!/bin/sh\n"
      "# mosquitto for the ionlog benches under %s: run as root (sudo sh FILE).\n"
      "set -e\n\n"
      "# Each user's password: mosquitto_passwd asks for it. Give a bench's to its\n"
      "# ionlog (--password-file or IONLOG_MQTT_PASSWORD), a gatherer's to ionlog-cli gather.\n"
      "touch %s/passwd\n",
      prefix.c_str(), kFolder);
  for (const std::string& name : names) std::printf("mosquitto_passwd %s/passwd %s\n", kFolder, name.c_str());
  std::printf("chown mosquitto: %s/passwd\nchmod 600 %s/passwd\n\n", kFolder, kFolder);
  std::printf(
      "# A bench writes only under its own name (its rows, its journal and its status)\n"
      "# and reads only its own receipts; only the gatherers read the rows, the journals\n"
      "# and the statuses and send the receipts.\n"
      "cat > %s/ionlog.acl <<'ACL'\n"
      "pattern write %s/%%u/#\n"
      "pattern read %s/%%u/receipts\n",
      kFolder, prefix.c_str(), prefix.c_str());
  for (const std::string& gatherer : options.gatherers) {
    std::printf(
        "\nuser %s\ntopic read %s/+/+/rows\ntopic read %s/+/journal\ntopic read %s/+/status\n"
        "topic write %s/+/receipts\n",
        gatherer.c_str(), prefix.c_str(), prefix.c_str(), prefix.c_str(), prefix.c_str());
  }
  std::printf("ACL\n\n");
  std::printf(
      "# Each client's id is its user name: nobody takes over a gatherer's session and\n"
      "# the rows queued for it. One connection per user: a gatherer runs with\n"
      "# --connections 1; more gatherers (--share) have a user each.\n"
      "cat > %s/conf.d/ionlog.conf <<'CONF'\n"
      "listener 1883\n"
      "allow_anonymous false\n"
      "password_file %s/passwd\n"
      "acl_file %s/ionlog.acl\n"
      "use_username_as_clientid true\n"
      "max_queued_messages 0\n"
      "persistence true\n"
      "CONF\n\n"
      "systemctl restart mosquitto\n",
      kFolder, kFolder, kFolder);
  return 0;
}

const CliRegistrar kBrokerConfig(MakeCliCommand(
    "broker-config",
    "print the set-up of a lab's mosquitto (users, ACL, settings) as a shell script",
    DeclareBrokerConfig, RunBrokerConfig));

}  // namespace
}  // namespace ionlog::cli
