// SPDX-License-Identifier: GPL-3.0-or-later
// The bench-and-central fixture.
#include "testlib_central.h"

#include <thread>

#include "central/mqtt_url.h"
#include "files/data_file_controller.h"
#include "storage/data_files.h"
#include "storage/table_file.h"
#include "support/eventually.h"
#include "support/export_fixtures.h"
#include "support/files.h"

namespace ionlog::test {

CentralTest::CentralTest() { NewDataFile(table_, host_, data_); }

CentralTest::~CentralTest() {
  table_.Close();
  StopPublisher();
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

std::unique_ptr<ChildProcess> CentralTest::StartGatherer(const std::string& client_id) {
  const std::string log = dir_.File("gather-" + client_id + ".log");
  const std::size_t subscribed = Exists(log) ? Count(ReadBytes(log), "gathering") : 0;
  auto gatherer = std::make_unique<ChildProcess>(
      std::vector<std::string>{kCliPath, "gather", "--mqtt", broker_.Url(), "--db", db_.Conninfo(),
                               "--client-id", client_id},
      log);
  // Rows published before the first subscription would go to nobody.
  EXPECT_TRUE(Eventually([&] { return Count(ReadBytes(log), "gathering") > subscribed; }))
      << ReadBytes(log);
  return gatherer;
}

void CentralTest::StartPublisher() {
  StopPublisher();
  PublisherOptions options;
  options.endpoint = ParseMqttUrl(broker_.Url());
  options.bench = "bench-1";
  options.log = [this](const std::string& text) {
    std::lock_guard lock(log_mutex_);
    publish_log_ += text + "\n";
  };
  publisher_ = std::make_unique<RowPublisher>(std::move(options));
  table_.SetWriteFollower([this](const FileWrite& write) { publisher_->Follow(write); });
  // What a program that opens its data file tells the publisher.
  const std::string path = table_.Path();
  table_.Close();
  table_.Open(path);
}

void CentralTest::StopPublisher() {
  table_.SetWriteFollower(nullptr);
  publisher_.reset();
}

void CentralTest::Store(int count) {
  for (int i = 0; i < count; ++i) AppendMeasurement(table_, SampleMeasurement(++stored_));
}

Rows CentralTest::FileRows(const std::string& path) {
  const std::unique_ptr<TableFile> file = OpenTableFile(path, OpenMode::kReadOnly);
  const auto field = [&](const std::string& record, const char* name) {
    for (const FieldInfo& info : file->Fields()) {
      if (info.name == name) {
        std::string text = record.substr(info.offset, info.width);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
      }
    }
    return std::string();
  };
  Rows rows;
  for (std::int64_t n = 1; n <= file->CountRecords(); ++n) {
    const std::string record = file->ReadRecord(n);
    std::string number = field(record, "N");
    number.erase(0, number.find_first_not_of(' '));
    rows.push_back({std::to_string(n), number, field(record, "VALUE"), field(record, "NOTE"),
                    record[0] == '*' ? "t" : "f"});
  }
  return rows;
}

Rows CentralTest::TableRows() const {
  try {
    return db_.Query(
        "SELECT record, n, value_text, note, deleted FROM measurements ORDER BY record");
  } catch (const std::exception&) {
    return {};  // not made yet
  }
}

std::int64_t CentralTest::Gathered() const {
  try {
    return std::stoll(db_.Query("SELECT count(*) FROM measurements")[0][0]);
  } catch (const std::exception&) {
    return 0;
  }
}

bool CentralTest::TableMatchesFile(const std::string& path) const {
  // The rows stored here are all counted by the file's header first.
  if (table_.IsOpen() && table_.Path() == path) WaitUntilReadersSeeEveryRow(table_);
  const auto matches = [&] { return TableRows() == FileRows(path); };
  if (Eventually(matches, std::chrono::seconds(60),
                 [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); })) {
    return true;
  }
  const auto show = [](const Rows& rows) {
    std::string text;
    for (const auto& row : rows) {
      for (const auto& field : row) text += field + "|";
      text += "\n";
    }
    return text;
  };
  ADD_FAILURE() << "file:\n" << show(FileRows(path)) << "table:\n" << show(TableRows());
  return false;
}

std::string CentralTest::GatherLog() const { return ReadBytes(dir_.File("gather-gatherer-1.log")); }

std::string CentralTest::PublishLog() {
  std::lock_guard lock(log_mutex_);
  return publish_log_;
}

}  // namespace ionlog::test
