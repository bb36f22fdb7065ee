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

CentralTest::CentralTest(bool tls, bool persistence)
    : broker_(dir_.path(), BrokerSetup{{}, "", false, tls, persistence}) {
  NewDataFile(table_, host_, data_);
}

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

std::string RowJson(const std::string& bench, const std::string& record, const std::string& extra,
                    const std::string& note, const std::string& sent_us) {
  return R"({"bench":")" + bench +
         R"(","meter_serial":7,"data_file":"0b6c1d0e-5a8e-4f55-9a39-7f3e2a1b9c00","data_file_name":"x",)"
         R"("record":)" +
         record +
         R"(,"n":1,"instrument_time":"2026-12-17T10:00:00+03:00","pc_time":null,"chan":1,"mode":2,)"
         R"("ion":"pH","value":7.5,"value_text":"7,50","unit":"pH","temperature":null,"note":")" +
         note + R"(",)" + R"("source":"poll","deleted":false,"sent_us":)" + sent_us + extra + "}";
}

std::unique_ptr<ChildProcess> CentralTest::StartGatherer(const std::string& client_id) {
  const std::string log = dir_.File("gather-" + client_id + ".log");
  const std::size_t subscribed = Exists(log) ? Count(ReadBytes(log), "gathering") : 0;
  std::vector<std::string> args = {kCliPath, "gather",       "--mqtt",      broker_.Url(),
                                   "--db",   db_.Conninfo(), "--client-id", client_id};
  if (ParseMqttUrl(broker_.Url()).tls) args.insert(args.end(), {"--ca-file", broker_.CaFile()});
  auto gatherer = std::make_unique<ChildProcess>(args, log);
  // Rows published before the first subscription would go to nobody.
  EXPECT_TRUE(Eventually([&] { return Count(ReadBytes(log), "gathering") > subscribed; }))
      << ReadBytes(log);
  return gatherer;
}

void CentralTest::StartPublisher() {
  StopPublisher();
  PublisherOptions options;
  options.endpoint = ParseMqttUrl(broker_.Url());
  if (options.endpoint.tls) options.endpoint.ca_file = broker_.CaFile();
  options.bench = "bench-1";
  options.log = [this](const std::string& text) {
    std::lock_guard lock(log_mutex_);
    publish_log_ += text + "\n";
  };
  publisher_ = std::make_unique<RowPublisher>(std::move(options));
  subscription_ = table_.Listen([this](const FileWrite& write) { publisher_->Follow(write); });
}

void CentralTest::StopPublisher() {
  subscription_.Stop();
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
