// SPDX-License-Identifier: GPL-3.0-or-later
// ionlog-cli publish: sends what the central store lacks of a data file, and
// waits for its receipts, without a meter and without adding a row.
#include <cstdio>
#include <limits>
#include <string>

#include "cli_publish.h"
#include "commands.h"
#include "storage/table_file.h"

namespace ionlog::cli {
namespace {

// Publishes the rows of an existing data file and turns the outcome into the exit status. The file
// is first opened read-only to count its records, then the publisher is started, given the path
// and that count, and finished with a time limit.
constexpr int kDefaultWaitSeconds = 60;

struct PublishCommandOptions {
  PublishOptions publish;
  int wait = kDefaultWaitSeconds;
  std::string file;
};

void DeclarePublish(CLI::App& command, PublishCommandOptions& options) {
  DeclarePublishing(command, options.publish);
  // DeclarePublishing is shared with commands where publishing is optional. Here it is the whole
  // job, so RunPublish uses the publisher without the null test that poll and notebook make.
  command.get_option("--publish")->required();
  AddWholeOption(command, "--wait", "S",
                 "wait up to S seconds for the central store to confirm every row, 1 to 86400 (60)",
                 1, 86400, [&options](int seconds) { options.wait = seconds; });
  command.add_option("FILE.dbf", options.file, "the data file")->required();
}

int RunPublish(const PublishCommandOptions& options) {
  std::int64_t records = 0;
  try {
    // Counted before StartPublishing, so a file that cannot be read ends with status 1 and no
    // publisher started.
    records = OpenTableFile(options.file, OpenMode::kReadOnly)->CountRecords();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", options.file.c_str(), e.what());
    return 1;
  }
  const auto publishing = StartPublishing(options.publish);
  publishing->FollowFile(options.file, records);
  return publishing->Finish(std::chrono::seconds(options.wait)) ? 0 : 1;
}

const CliRegistrar kPublish(MakeCliCommand(
    "publish",
    "publish the rows of a data file that the central store has not confirmed, and wait for its "
    "receipts; status 0 when it holds them all",
    DeclarePublish, RunPublish));

}  // namespace
}  // namespace ionlog::cli
