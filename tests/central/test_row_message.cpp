// SPDX-License-Identifier: GPL-3.0-or-later
// The row message and the MQTT address: what a bench sends is what the
// gatherer reads, typed; the password never shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>

#include "central/mqtt_url.h"
#include "central/row_instants.h"
#include "central/row_message.h"
#include "gather/measurement_store.h"
#include "storage/data_files.h"
#include "storage/table_file.h"
#include "support/files.h"
#include "support/measurements.h"
#include "trend/series.h"

namespace ionlog::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The message of a record as the publisher makes it.
RowMessage MessageOf(const std::string& path, TableFile& file, std::int64_t record) {
  RowInstants instants(path, file.Fields(), [&](std::int64_t r) -> std::optional<std::string> {
    return file.ReadRecord(r);
  });
  const std::string bytes = file.ReadRecord(record);
  return RowMessageFromRecord(file.Fields(), bytes, record, instants.TimesOf(record, bytes));
}

TEST(MqttUrl, ReadsEveryPartAndRefusesWhatIsNot) {
  struct Case {
    const char* url;
    bool tls;
    const char* host;
    int port;
    const char* user;
    const char* password;
    const char* prefix;
    const char* shown;
  };
  for (const Case& c : {
           Case{"mqtt://broker/lab", false, "broker", 1883, "", "", "lab",
                "mqtt://broker:1883/lab"},
           Case{"mqtts://u%40x@10.0.0.5:8884/lab/ion/", true, "10.0.0.5", 8884, "u@x", "",
                "lab/ion", "mqtts://u@x@10.0.0.5:8884/lab/ion"},
           Case{"mqtts://u@[::1]/x", true, "::1", 8883, "u", "", "x", "mqtts://u@[::1]:8883/x"},
       }) {
    const MqttEndpoint endpoint = ParseMqttUrl(c.url);
    EXPECT_EQ(endpoint.tls, c.tls) << c.url;
    EXPECT_EQ(endpoint.host, c.host) << c.url;
    EXPECT_EQ(endpoint.port, c.port) << c.url;
    EXPECT_EQ(endpoint.user, c.user) << c.url;
    EXPECT_EQ(endpoint.password, c.password) << c.url;
    EXPECT_EQ(endpoint.prefix, c.prefix) << c.url;
    EXPECT_EQ(MaskedUrl(endpoint), c.shown) << c.url;
  }
  for (const char* bad : {"http://broker/lab", "mqtt://broker", "mqtt://broker/", "mqtt:///lab",
                          "mqtt://broker:0/lab", "mqtt://broker:99999/lab", "mqtt://broker:x/lab",
                          "mqtt://broker/lab/#", "mqtt://%4@b/lab"}) {
    EXPECT_THROW(ParseMqttUrl(bad), std::invalid_argument) << bad;
  }
  MqttEndpoint endpoint = ParseMqttUrl("mqtt://u@b/lab");
  endpoint.password = "secret";
  EXPECT_EQ(MaskedUrl(endpoint), "mqtt://u:***@b:1883/lab");
}

TEST(Addresses, APasswordInsideAnAddressIsRefusedNamingTheSafeWays) {
  const auto refusal = [](const auto& check, const std::string& address) {
    try {
      check(address);
    } catch (const std::invalid_argument& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  const auto mqtt = [](const std::string& url) { ParseMqttUrl(url); };
  for (const char* url : {"mqtt://lab:s3cret@broker/lab", "mqtts://lab:@broker:8883/lab",
                          "mqtt://:s3cret@broker/lab", "mqtt://lab:s%33cret@[::1]/lab"}) {
    const std::string why = refusal(mqtt, url);
    EXPECT_THAT(why, HasSubstr("password file")) << url;
    EXPECT_THAT(why, HasSubstr("IONLOG_MQTT_PASSWORD")) << url;
    EXPECT_THAT(why, Not(HasSubstr("s3cret"))) << url;
  }
  for (const char* conninfo :
       {"postgresql://ionlog:s3cret@localhost/lab", "postgres://ionlog@localhost/lab?password=s3cret",
        "host=localhost user=ionlog password=s3cret dbname=lab", "password='s3cret'"}) {
    const std::string why = refusal(CheckConninfo, conninfo);
    EXPECT_THAT(why, HasSubstr("~/.pgpass")) << conninfo;
    EXPECT_THAT(why, HasSubstr("PGPASSWORD")) << conninfo;
    EXPECT_THAT(why, Not(HasSubstr("s3cret"))) << conninfo;
  }
  for (const char* conninfo : {"postgresql://ionlog@localhost/lab", "host=/tmp/x dbname=lab",
                               "postgresql://localhost/lab?passfile=/etc/ionlog.pgpass", ""}) {
    EXPECT_EQ(refusal(CheckConninfo, conninfo), "accepted") << conninfo;
  }
  EXPECT_NE(refusal(CheckConninfo, "colour=blue"), "accepted");  // libpq does not know it
}

class LocalZone : public ::testing::Test {
 protected:
  // Three hours east of UTC, without summer time.
  LocalZone() : old_(std::getenv("TZ") ? std::getenv("TZ") : "") {
    setenv("TZ", "XYZ-3", 1);
    tzset();
  }
  ~LocalZone() override {
    if (old_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_.c_str(), 1);
    }
    tzset();
  }
  std::string old_;
};

TEST_F(LocalZone, TimesOfTheFileTextsCarryTheLocalOffset) {
  EXPECT_EQ(IsoLocalTime(*LocalDateTimeOf("27.08.10", "14:05:33")), "2010-08-27T14:05:33+03:00");
  EXPECT_EQ(IsoLocalTime(*LocalDateTimeOf("01.01.99", "00.00.00")), "2099-01-01T00:00:00+03:00");
  for (const auto& [date, time] : {std::pair{"31.02.10", "14:05:33"},
                                   {"27.13.10", "14:05:33"},
                                   {"27.08.10", "24:00:00"},
                                   {"", ""},
                                   {"27.08", "14:05"},
                                   {"27/08/10", "14:05:33"},
                                   {"27.08.2010", "14:05:33"}}) {
    EXPECT_FALSE(LocalDateTimeOf(date, time)) << date << " " << time;
  }
  EXPECT_EQ(IsoLocalTime(LocalDateTime{2010, 8, 27, 14, 5, 33}), "2010-08-27T14:05:33+03:00");
  EXPECT_EQ(IsoLocalTime(LocalDateTime{2010, 2, 29, 14, 5, 33}), std::nullopt);
}

TEST_F(LocalZone, ARecordTravelsTypedAndComesBackTheSame) {
  TempDir dir;
  MeasurementTable table;
  RecordingDataFileHost host;
  NewDataFile(table, host, dir.File("data.dbf"));
  MeasurementRecord polled = SampleMeasurement(6);
  polled.note = "проба \"7\"\t\\ ' ; --";
  AppendMeasurement(table, polled);
  MeasurementRecord notebook = SampleMeasurement(7);
  notebook.value = "  -- ";
  notebook.t = "";
  notebook.note = "Блокнот 12";
  notebook.note += std::string(250, 'x');  // cut at 255 bytes
  AppendMeasurement(table, notebook);
  table.MoveToRow(1);
  table.Delete();
  table.Close();

  const std::unique_ptr<TableFile> file = OpenTableFile(dir.File("data.dbf"), OpenMode::kReadOnly);
  RowMessage first = MessageOf(dir.File("data.dbf"), *file, 1);
  EXPECT_EQ(first.n, 1);
  EXPECT_EQ(first.meter_serial, 12345);
  EXPECT_EQ(first.chan, 2);
  EXPECT_EQ(first.mode, 7);
  EXPECT_EQ(first.value, 6.25);
  EXPECT_EQ(first.value_text, "6,25");
  EXPECT_EQ(first.temperature, 21.5);
  EXPECT_EQ(first.unit, "мг/дм³");
  EXPECT_EQ(first.instrument_time, "2010-08-27T14:05:33+03:00");
  EXPECT_EQ(first.pc_time, "2010-08-27T14:05:34+03:00");
  EXPECT_EQ(first.source, "poll");
  EXPECT_FALSE(first.deleted);

  RowMessage second = MessageOf(dir.File("data.dbf"), *file, 2);
  EXPECT_EQ(second.value, std::nullopt);
  EXPECT_EQ(second.temperature, std::nullopt);
  EXPECT_EQ(second.source, "notebook");
  EXPECT_TRUE(second.deleted);
  EXPECT_EQ(second.note.size(), 255u);

  for (RowMessage row : {first, second}) {
    row.bench = "стенд 3";
    row.data_file = "0b6c1d0e-5a8e-4f55-9a39-7f3e2a1b9c00";
    row.data_file_name = "C:\\Данные\\DATA 1.DBF";
    const RowMessage back = ParseRowMessage(RowMessageJson(row));
    EXPECT_EQ(back.bench, row.bench);
    EXPECT_EQ(back.data_file_name, row.data_file_name);
    EXPECT_EQ(back.record, row.record);
    EXPECT_EQ(back.note, row.note);
    EXPECT_EQ(back.value, row.value);
    EXPECT_EQ(back.temperature, row.temperature);
    EXPECT_EQ(back.instrument_time, row.instrument_time);
    EXPECT_EQ(back.deleted, row.deleted);
    EXPECT_EQ(back.source, row.source);
  }
}

// The plot and the central table read a row's texts alike: a value that is a
// gap on the plot is null in the table, and a meter's clock the plot does not
// place the row by is no instrument time.
TEST_F(LocalZone, ThePlotAndTheCentralTableReadEveryRowAlike) {
  struct Case {
    const char* value;
    const char* t;
    const char* dev_date;
    const char* dev_time;
  };
  const Case cases[] = {
      {"3,50 ", "21,5°C", "27.08.10", "10:00:00"},
      {"1.2.3", "2.1.5 °C", "27/08/10", "10:00:00"},
      {"  -- ", " ", "27.08.2010", "10:00:00"},
      {"1,23E-005", "-1.50 °C", "31.02.10", "10:00:00"},
      {"3,50 pH", "21.5 °F", "27.08.10", "10.00.00"},
      {"inf", "", "27.08.10", "24:00:00"},
  };
  TempDir dir;
  MeasurementTable table;
  RecordingDataFileHost host;
  NewDataFile(table, host, dir.File("data.dbf"));
  for (const Case& c : cases) {
    MeasurementRecord record = SampleMeasurement(1);
    record.chan = 1;
    record.value = c.value;
    record.t = c.t;
    record.dev_date = c.dev_date;
    record.dev_time = c.dev_time;
    record.date = "27.08.10";
    record.time = "12:00:00";
    AppendMeasurement(table, record);
  }
  std::vector<TrendPoint> values, temperatures;
  ReadTrendPoints(table, 0, [&](const SeriesKey& key, const TrendPoint& point) {
    (key.temperature ? temperatures : values).push_back(point);
  });
  table.Close();
  ASSERT_EQ(values.size(), std::size(cases));
  const std::unique_ptr<TableFile> file = OpenTableFile(dir.File("data.dbf"), OpenMode::kReadOnly);
  std::size_t with_t = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].value);
    const RowMessage row = MessageOf(dir.File("data.dbf"), *file, static_cast<std::int64_t>(i + 1));
    const auto plotted = [](double value) {
      return std::isnan(value) ? std::nullopt : std::optional<double>(value);
    };
    EXPECT_EQ(row.value, plotted(values[i].value));
    const bool by_meter = FormatTrendTime(values[i].time).ends_with("10:00:00");
    EXPECT_EQ(row.instrument_time.has_value(), by_meter);
    if (std::string_view(cases[i].t).find_first_not_of(' ') != std::string_view::npos) {
      EXPECT_EQ(row.temperature, plotted(temperatures.at(with_t++).value));
    } else {
      EXPECT_EQ(row.temperature, std::nullopt);
    }
  }
  EXPECT_EQ(values[0].value, 3.5);
  EXPECT_TRUE(std::isnan(values[1].value));
}

TEST(RowMessage, TextCutInsideACharacterStillTravels) {
  RowMessage row;
  row.bench = "b";
  row.data_file = "0b6c1d0e-5a8e-4f55-9a39-7f3e2a1b9c00";
  row.record = 1;
  row.source = "poll";
  row.note = "ab\xd0";  // the first byte of "п" left at a field's end
  EXPECT_EQ(ParseRowMessage(RowMessageJson(row)).note, "ab\xef\xbf\xbd");
}

TEST(RowMessage, TopicsKeepEveryBenchNameOnOneLevel) {
  EXPECT_EQ(RowTopic("lab", "стенд 1", 4321), "lab/стенд 1/4321/rows");
  EXPECT_EQ(RowTopic("lab", "a/b+c#", 1), "lab/a_b_c_/1/rows");
  EXPECT_EQ(StatusTopic("lab", ""), "lab/bench/status");
}

}  // namespace
}  // namespace ionlog::test
