// SPDX-License-Identifier: GPL-3.0-or-later
// The real serial code against the simulated meter over a pseudo-terminal:
// every command, the pacing and the fault switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/frame_trace.h"
#include "device/link.h"
#include "device/sim/demo_port.h"
#include "device/sim/in_process_line.h"
#include "device/virtual_port.h"
#include "support/eventually.h"
#include "support/example_frames.h"
#include "testlib_reply_check.h"
#include "testlib_sim_line.h"

namespace ionlog {
namespace {

using test::Eventually;
using test::kExampleReply;
using testing::FastSimOptions;
using testing::RecordCrcMatches;
using testing::ReplyCrcMatches;
using testing::SimLine;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// WaitForLink, the request, and the reply; the reply's byte count, or -1 without a link.
int Exchange(SerialPort& port, DeviceCommand command, std::uint8_t parameter, std::uint8_t* reply) {
  // Nothing sets this flag, so an exchange ends by its result or by a time-out.
  std::atomic<bool> stop{false};
  if (!WaitForLink(port, stop)) return -1;
  // Each exchange does its own handshake first, so calls can follow one another on the same line
  // without any setup between them.
  SendCommandFrame(port, BuildCommandFrame(command, parameter));
  return static_cast<int>(ReceiveReply(port, command, reply, stop));
}

// The reads of the last handshake's second-SYN wait (after its last 900 ms read).
int SecondSynRead(const testing::CountingPort& port) {
  const auto& reads = port.byte_reads;
  // A handshake attempt opens with one 900 ms read, so the newest such read marks where the last
  // attempt began. Searching from the back, the distance to it is the number of reads made since:
  // time-outs of 900, 20, 20, 20 give 3. Without a 900 ms read the result is the count of all
  // reads.
  auto first = std::find_if(reads.rbegin(), reads.rend(),
                            [](const auto& read) { return read.timeout_ms == 900; });
  return static_cast<int>(first - reads.rbegin());
}

TEST(SimulatedMeter, WorkedExampleByteForByte) {
  SimLine line(FastSimOptions());
  MeasurementReply reply{};
  ASSERT_EQ(Exchange(line.port, DeviceCommand::ReadMeasurement, 0, reply.data()), 30);
  EXPECT_EQ(HexBytes(reply.data(), reply.size()),
            HexBytes(kExampleReply.data(), kExampleReply.size()));
  const auto requests = line.meter.Requests();
  // One recorded request shows that the command was sent once and not repeated.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], BuildCommandFrame(DeviceCommand::ReadMeasurement));
}

TEST(SimulatedMeter, SynPacingPassesTheHandshake) {
  SimLine line(FastSimOptions());
  // Runs several handshakes on one line, so the second and third have to succeed wherever the
  // meter is in its row of SYNs.
  for (int pass = 0; pass < 3; ++pass) {
    std::atomic<bool> stop{false};
    ASSERT_TRUE(WaitForLink(line.port, stop));
    // 400 ms between SYNs: the second SYN comes well after ten 20 ms reads.
    EXPECT_GE(SecondSynRead(line.port), 11);
    // Around read 20 is expected, 400 / 20, so both bounds leave room for a reader that runs late.
    EXPECT_LE(SecondSynRead(line.port), 89);
  }
}

TEST(SimulatedMeter, SynBurstIsRejected) {
  SimOptions options = FastSimOptions();
  options.faults.syn_burst = true;
  SimLine line(options);
  std::atomic<bool> stop{false};
  EXPECT_FALSE(WaitForLink(line.port, stop));
  // Each attempt opens with one 900 ms read, so counting those counts the attempts: the handshake
  // gives up after three.
  EXPECT_EQ(std::count_if(line.port.byte_reads.begin(), line.port.byte_reads.end(),
                          [](const auto& read) { return read.timeout_ms == 900; }),
            3);
}

TEST(SimulatedMeter, SilenceFailsAfterThreeFirstReads) {
  SimOptions options = FastSimOptions();
  options.faults.silent = true;
  SimLine line(options);
  MeasurementReply reply{};
  EXPECT_EQ(Exchange(line.port, DeviceCommand::ReadMeasurement, 0, reply.data()), -1);
  // Three reads in all means that an attempt ends as soon as its first read times out; the short
  // reads for a second SYN do not follow.
  ASSERT_EQ(line.port.byte_reads.size(), 3u);
  for (const auto& read : line.port.byte_reads) EXPECT_TRUE(read.timed_out);
  // Without a link the request must not be sent at all.
  EXPECT_TRUE(line.meter.Requests().empty());
}

TEST(SimulatedMeter, NoiseBetweenSynsDoesNotBreakTheExchange) {
  SimOptions options = FastSimOptions();
  options.faults.noise = true;
  // A noise byte costs the handshake an attempt; a slower pace keeps a busy
  // machine's late reads from costing it the others.
  options.syn_interval = std::chrono::milliseconds(500);
  SimLine line(options);
  for (int pass = 0; pass < 3; ++pass) {
    MeasurementReply reply{};
    ASSERT_EQ(Exchange(line.port, DeviceCommand::ReadMeasurement, 0, reply.data()), 30);
    EXPECT_EQ(HexBytes(reply.data(), reply.size()),
              HexBytes(kExampleReply.data(), kExampleReply.size()));
  }
  // Shows that noise really reached the port; the exchanges above could otherwise pass without
  // having met any.
  const auto& reads = line.port.byte_reads;
  EXPECT_TRUE(std::any_of(reads.begin(), reads.end(), [](const auto& read) {
    return !read.timed_out && read.byte != kSyn && read.byte != kReplyStart;
  }));
}

float FloatAt(const MeasurementReply& reply, std::size_t at) {
  // Puts the four bytes together low byte first, which gives the same result on a host of either
  // byte order and needs no alignment. Bytes 00 00 80 3F become 0x3F800000, which is 1.0. The
  // caller must leave at least four bytes from the given index.
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(reply[at + i]) << (8 * i);
  return std::bit_cast<float>(bits);
}

TEST(SimulatedMeter, MeasurementFaults) {
  struct Case {
    const char* name;
    SimFaults faults;
    bool reply_crc_ok;
    bool value_nan;
    bool temperature_nan;
    int month;
  };
  // Each fault changes one column and leaves the others as they are. The NaN and date faults keep
  // a good ReplyCrc, so a program cannot rely on the CRC to find them and has to look at the
  // values.
  const Case cases[] = {
      {"bad ReplyCrc", {.bad_reply_crc = true}, false, false, false, 12},
      {"NaN value", {.nan_value = true}, true, true, false, 12},
      {"NaN temperature", {.nan_temperature = true}, true, false, true, 12},
      {"invalid date", {.invalid_date = true}, true, false, false, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimOptions options = FastSimOptions();
    options.faults = c.faults;
    SimLine line(options);
    MeasurementReply reply{};
    // A reply with a bad CRC is still received whole: ReceiveReply counts bytes here and leaves
    // the CRC to its caller.
    ASSERT_EQ(Exchange(line.port, DeviceCommand::ReadMeasurement, 0, reply.data()), 30);
    EXPECT_EQ(ReplyCrcMatches(reply.data(), reply.size()), c.reply_crc_ok);
    // The value is in bytes 11 to 14 and the temperature in bytes 15 to 18.
    EXPECT_EQ(std::isnan(FloatAt(reply, 11)), c.value_nan);
    EXPECT_EQ(std::isnan(FloatAt(reply, 15)), c.temperature_nan);
    EXPECT_EQ(reply[23], c.month);
  }
}

TEST(SimulatedMeter, SettingsAndSetCommands) {
  SimLine line(FastSimOptions());
  SettingsReply reply{};
  ASSERT_EQ(Exchange(line.port, DeviceCommand::ReadSettings, 0, reply.data()), 64);
  EXPECT_TRUE(ReplyCrcMatches(reply.data(), reply.size()));
  // Read from byte 3: serial 0x04D2, channel 2, unit 9, position 1, then three modes with codes 1,
  // 3 and 18 (0x12).
  EXPECT_EQ(HexBytes(reply.data(), 12), "40 00 00 D2 04 02 09 01 03 01 03 12");

  // SetMode takes a position in the mode list and not a mode code, so 2 selects the third mode,
  // 18, as the measurement further down confirms.
  ASSERT_EQ(Exchange(line.port, DeviceCommand::SetMode, 2, reply.data()), 64);
  EXPECT_EQ(reply[7], 2);
  ASSERT_EQ(Exchange(line.port, DeviceCommand::SetUnit, 11, reply.data()), 64);
  EXPECT_EQ(reply[6], 11);
  ASSERT_EQ(Exchange(line.port, DeviceCommand::SetChannel, 5, reply.data()), 64);
  EXPECT_EQ(reply[5], 5);
  EXPECT_TRUE(ReplyCrcMatches(reply.data(), reply.size()));
  // Out-of-range requests leave the state alone and still answer.
  ASSERT_EQ(Exchange(line.port, DeviceCommand::SetChannel, 6, reply.data()), 64);
  // With three modes the last position is 2, so 3 is just out of range, as channel 6 is after 5.
  ASSERT_EQ(Exchange(line.port, DeviceCommand::SetMode, 3, reply.data()), 64);
  // Channel 5, unit 11 and position 2, as the valid commands left them.
  EXPECT_EQ(HexBytes(&reply[5], 3), "05 0B 02");

  MeasurementReply measurement{};
  ASSERT_EQ(Exchange(line.port, DeviceCommand::ReadMeasurement, 0, measurement.data()), 30);
  EXPECT_EQ(measurement[7], 18);   // mode
  EXPECT_EQ(measurement[8], 18);   // its ion
  EXPECT_EQ(measurement[9], 5);    // channel
  EXPECT_EQ(measurement[10], 11);  // unit
  const MeterState state = line.meter.State();
  EXPECT_EQ(state.mode_position, 2);
  EXPECT_EQ(state.live.channel, 5);
}

// The two results differ on purpose: a block with a good ReplyCrc counts as accepted even if it
// carries no record.
struct Download {
  int accepted = 0;          // blocks read whole with a good ReplyCrc (all acknowledged)
  std::vector<int> records;  // block numbers that carried a record
  // Bytes of the latest block read; fewer than 31 show that the download ended on a short block.
  std::size_t last_read = 0;
};

// The program's side of a notebook download, block by block.
Download DownloadNotebook(SerialPort& port, int baud) {
  Download download;
  std::atomic<bool> stop{false};
  if (!WaitForLink(port, stop)) return download;
  SendCommandFrame(port, BuildCommandFrame(DeviceCommand::ReadNotebook, BaudCode(baud)));
  // The request leaves at the old rate, and the pause gives it time to do so before the port
  // changes over. Changing at once could garble bytes still on their way out.
  port.Pause(100);
  port.Configure(baud);
  for (int b = 1; b <= kNotebookBlockCount; ++b) {
    MeasurementReply block{};
    download.last_read = ReceiveNotebookBlock(port, block.data(), NotebookBlockTimeout(baud));
    // A short or damaged block ends the download without an ACK, so the meter's count of ACKs
    // matches the accepted blocks.
    if (download.last_read != block.size() || block[0] != kReplyStart ||
        !ReplyCrcMatches(block.data(), block.size())) {
      break;
    }
    ++download.accepted;
    if (RecordCrcMatches(block.data())) download.records.push_back(b);
    // Blocks without a record are acknowledged as well, since the meter waits for the ACK before
    // it sends the next one.
    SendBlockAck(port);
  }
  return download;
}

// Both ends are included, so Range(1, 3) is 1, 2, 3; a last below first gives an empty list.
std::vector<int> Range(int first, int last) {
  std::vector<int> numbers;
  for (int n = first; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

TEST(SimulatedMeter, NotebookDownloads) {
  struct Case {
    const char* name;
    SimFaults faults;
    int accepted;
    std::vector<int> records;
    int acks;
  };
  // Five records are stored, yet a whole download runs through all 512 blocks and the rest carry
  // none. A bad RecordCrc costs just its own record, while a bad ReplyCrc ends the download at the
  // first block with nothing acknowledged.
  const Case cases[] = {
      {"whole notebook", {}, 512, Range(1, 5), 512},
      {"bad RecordCrc on block 3", {.bad_record_crc_block = 3}, 512, {1, 2, 4, 5}, 512},
      {"stops after 40", {.notebook_stop_after = 40}, 40, Range(1, 5), 40},
      {"bad ReplyCrc", {.bad_reply_crc = true}, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimOptions options = FastSimOptions();
    options.state.notebook.assign(5, options.state.live);
    options.faults = c.faults;
    SimLine line(options);
    const Download download = DownloadNotebook(line.port, 9600);
    EXPECT_EQ(download.accepted, c.accepted);
    EXPECT_EQ(download.records, c.records);
    // The meter saw every ACK before it sent the next block.
    EXPECT_TRUE(Eventually([&] { return line.meter.AcksReceived() == c.acks; }))
        << line.meter.AcksReceived();
    ASSERT_FALSE(line.meter.Requests().empty());
    // The parameter 0 is the code for 9600 baud, the rate this download asked for.
    EXPECT_EQ(line.meter.Requests().back(), BuildCommandFrame(DeviceCommand::ReadNotebook, 0));
  }
}

TEST(SimulatedMeter, WithoutAckTheNotebookStops) {
  SimOptions options = FastSimOptions();
  // Much shorter than the 426 ms the second read waits, so the meter gives up and returns to its
  // SYNs while that read is still running.
  options.ack_timeout = milliseconds(100);
  SimLine line(options);
  std::atomic<bool> stop{false};
  ASSERT_TRUE(WaitForLink(line.port, stop));
  SendCommandFrame(line.port, BuildCommandFrame(DeviceCommand::ReadNotebook));
  MeasurementReply block{};
  EXPECT_EQ(ReceiveNotebookBlock(line.port, block.data(), 426), 31u);
  // No ACK: the meter waits out its ACK time-out, sends no further block and
  // goes back to its SYNs.
  const std::size_t received = ReceiveNotebookBlock(line.port, block.data(), 426);
  EXPECT_LT(received, 31u);
  // Looks just at the bytes that came in, because the rest of the buffer still holds the first
  // block. If none came, the check passes.
  EXPECT_TRUE(std::all_of(block.begin(), block.begin() + received,
                          [](std::uint8_t byte) { return byte == kSyn; }));
  // ...and is ready for the next request.
  EXPECT_TRUE(WaitForLink(line.port, stop));
}

TEST(SimulatedMeter, WirePacingKeepsBlocksInsideTheirTimeOut) {
  SimOptions options = FastSimOptions();
  options.wire_pacing = true;
  // Stopping after three blocks keeps the test short: at wire speed all 512 would take many
  // seconds.
  options.faults.notebook_stop_after = 3;
  options.state.notebook.assign(3, options.state.live);
  SimLine line(options);
  // Each block has to arrive inside its own time-out even though its bytes now come at the pace of
  // the line.
  const Download download = DownloadNotebook(line.port, 9600);
  EXPECT_EQ(download.accepted, 3);
  EXPECT_EQ(download.records, Range(1, 3));

  // The 31 bytes of a reply take about 32 ms on the wire at 9600 baud. Timed
  // from the request, so that a reader that is late to the line still sees
  // the meter's own pace.
  std::atomic<bool> stop{false};
  ASSERT_TRUE(WaitForLink(line.port, stop));
  const auto start = Clock::now();
  SendCommandFrame(line.port, BuildCommandFrame(DeviceCommand::ReadMeasurement));
  ASSERT_EQ(line.port.ReceiveByte(600), kReplyStart);
  MeasurementReply reply{};
  EXPECT_EQ(line.port.ReceiveBlock(reply.data() + 1, 30, 250), 30u);
  // With ten bits on the wire for each byte, 31 * 10 / 9600 gives 32.3 ms; the bound sits just
  // under that.
  EXPECT_GE(Clock::now() - start, milliseconds(30));
}

TEST(SimulatedMeter, ClearNotebook) {
  struct Case {
    bool no_clear_ack;
    bool acknowledged;
  };
  // The flag that withholds the ACK and the expected result are opposites, so the helper must
  // report both outcomes truthfully.
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.no_clear_ack ? "no ACK" : "ACK");
    SimOptions options = FastSimOptions();
    options.state.notebook.assign(7, options.state.live);
    options.faults.no_clear_ack = c.no_clear_ack;
    SimLine line(options);
    line.port.skip_pauses = true;  // the ACK waits in the driver meanwhile
    std::atomic<bool> stop{false};
    ASSERT_TRUE(WaitForLink(line.port, stop));
    SendCommandFrame(line.port, BuildCommandFrame(DeviceCommand::ClearNotebook));
    EXPECT_EQ(ReceiveClearAck(line.port), c.acknowledged);
    // The notebook is emptied in both cases, so a missing ACK does not prove that the records are
    // still there.
    EXPECT_TRUE(line.meter.State().notebook.empty());
  }
}

TEST(SimulatedMeter, ClearAckArrivesWithinTheProgramsWindow) {
  SimOptions options = FastSimOptions();
  // The ACK comes 500 ms after the request, in the middle of the pause, which is not skipped here
  // as it was in the test above.
  options.clear_delay = milliseconds(500);
  SimLine line(options);
  std::atomic<bool> stop{false};
  ASSERT_TRUE(WaitForLink(line.port, stop));
  SendCommandFrame(line.port, BuildCommandFrame(DeviceCommand::ClearNotebook));
  EXPECT_TRUE(ReceiveClearAck(line.port));  // real 2000 ms pause, ACK held by the driver
}

TEST(SimulatedMeter, StopEndsTheSecondSynWait) {
  SimOptions options = FastSimOptions();
  options.syn_interval = milliseconds(1500);  // the second SYN is far off
  SimLine line(options);
  std::atomic<bool> stop{false};
  // A plain int is enough, because the main thread reads it after the join, which orders the two
  // threads.
  int reads_at_stop = 0;
  // A handshake makes at most three attempts and each opens with one long read, so a fourth read
  // means that the wait for a second SYN has been reached.
  std::thread stopper([&] {
    while (line.port.byte_read_count < 4) std::this_thread::yield();
    reads_at_stop = line.port.byte_read_count.load();
    stop = true;
  });
  EXPECT_FALSE(WaitForLink(line.port, stop));
  stopper.join();
  // At most the read under way when stop was set, plus none after it: the
  // wait for the second SYN ended with the stop, not with the SYN.
  EXPECT_LE(static_cast<int>(line.port.byte_reads.size()), reads_at_stop + 1);
}

TEST(SimulatedMeter, StopEndsTheReplyStartWait) {
  SimOptions options = FastSimOptions();
  options.faults.silent = true;
  SimLine line(options);
  std::atomic<bool> stop{false};
  int reads_at_stop = 0;
  std::thread stopper([&] {
    while (line.port.byte_read_count < 3) std::this_thread::yield();
    reads_at_stop = line.port.byte_read_count.load();
    stop = true;
  });
  MeasurementReply reply{};
  // Called without a handshake or a request, as a silent meter would answer neither. A return of 0
  // means that no reply was received before the stop.
  EXPECT_EQ(ReceiveReply(line.port, DeviceCommand::ReadMeasurement, reply.data(), stop), 0u);
  stopper.join();
  EXPECT_LE(static_cast<int>(line.port.byte_reads.size()), reads_at_stop + 1);
  EXPECT_LT(line.port.byte_reads.size(), 29u);
}

TEST(SimulatedMeter, StoppedMeterLooksLikeAVanishedDevice) {
  SimLine line(FastSimOptions());
  // Ends the far side while the port stays open; reads then give zero bytes and an error instead
  // of throwing.
  line.meter.Stop();
  EXPECT_EQ(line.port.ReceiveByte(100), 0);
  EXPECT_NE(line.port.LastError(), 0);
  std::uint8_t block[31];
  EXPECT_EQ(line.port.ReceiveBlock(block, sizeof block, 100), 0u);
}

TEST(InProcessLine, CarriesBytesBothWaysUntilTheFarEndCloses) {
  std::unique_ptr<MeterLine> far;
  auto port = MakeInProcessPort([&](std::unique_ptr<MeterLine> line) {
    far = std::move(line);
    // The callback has to return a shared object, but the test plays the meter itself and needs
    // nothing kept alive.
    return std::make_shared<int>(0);
  });
  for (int open = 0; open < 2; ++open) {  // a second open lays a new line
    port->Open("LINE");
    // The first round ends with an empty far end, so in the second round this shows that Open
    // handed over a new one.
    ASSERT_TRUE(far);
    EXPECT_EQ(far->PortName(), "LINE");
    const std::uint8_t request[] = {1, 2, 3};
    port->Send(request, sizeof request);
    std::deque<std::uint8_t> input;
    // The limit is a point in time and not a duration, so it is worked out from the clock at the
    // call.
    ASSERT_TRUE(far->Receive(input, MeterLine::Clock::now() + std::chrono::seconds(5)));
    EXPECT_EQ(input, (std::deque<std::uint8_t>{1, 2, 3}));
    const std::uint8_t reply[] = {4, 5};
    far->Send(reply, sizeof reply);
    std::uint8_t block[2] = {};
    ASSERT_EQ(port->ReceiveBlock(block, sizeof block, 5000), 2u);
    EXPECT_EQ(block[1], 5);
    EXPECT_EQ(port->ReceiveByte(20), 0) << "nothing more came";
    EXPECT_NE(port->LastError(), 0);
    // A time-out leaves an error but is not a loss; the two must stay distinct for a caller that
    // decides whether to open the port again.
    EXPECT_FALSE(port->Lost());

    far.reset();  // the meter went away
    // The loss shows without a read or a send having to fail first.
    EXPECT_TRUE(port->Lost());
    EXPECT_EQ(port->ReceiveByte(5000), 0);
    EXPECT_NE(port->LastError(), 0);
    // Sending to a closed line reports through LastError and does not throw.
    port->Send(request, sizeof request);
    EXPECT_NE(port->LastError(), 0);
  }
}

TEST(DemoPort, OpensASimulatedMeterThatRemembersItsState) {
  // Must come before the port is opened, since registering is what makes the name known.
  RegisterDemoPort();
  const std::vector<std::string> names = VirtualPortNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "DEMO"), names.end());
  {
    // The inner scope closes this port before the same name is opened again below.
    auto port = MakeSerialPort();
    port->Open(kDemoPortName);
    port->Configure(9600);
    MeasurementReply reply{};
    ASSERT_EQ(Exchange(*port, DeviceCommand::ReadMeasurement, 0, reply.data()), 30);
    EXPECT_TRUE(ReplyCrcMatches(reply.data(), reply.size()));
    EXPECT_TRUE(RecordCrcMatches(reply.data()));
    SettingsReply settings{};
    // Changes a setting in the first session for the second to find.
    ASSERT_EQ(Exchange(*port, DeviceCommand::SetChannel, 4, settings.data()), 64);
  }
  auto port = MakeSerialPort();
  port->Open(kDemoPortName);
  port->Configure(9600);
  SettingsReply settings{};
  ASSERT_EQ(Exchange(*port, DeviceCommand::ReadSettings, 0, settings.data()), 64);
  // A new port object starts without any settings, so the 4 has to come from state kept behind the
  // port name between the two sessions.
  EXPECT_EQ(settings[5], 4);
}

}  // namespace
}  // namespace ionlog
