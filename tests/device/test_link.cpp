// SPDX-License-Identifier: GPL-3.0-or-later
// The handshake, reply and acknowledgement exchanges, read by read, against a
// scripted port.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "device/link.h"
#include "support/named_cases.h"
#include "testlib_scripted_port.h"

namespace ionlog {
namespace {

using test::PrintTo;
using testing::ScriptedPort;

// SYN, then `gap` reads without SYN, then SYN.
void ScriptSynPair(ScriptedPort& port, int gap) {
  // The second SYN lands on read gap + 1 after the first one: a gap of 9 puts it on read 10, a gap
  // of 10 on read 11.
  port.ScriptBytes({kSyn});
  port.ScriptTimeouts(gap);
  port.ScriptBytes({kSyn});
}

// Between them the cases fix the window for the second SYN: read 11 (gap 10) and read 89 (gap 88)
// link, while read 10 (gap 9) or an immediate SYN (gap 0) fails the attempt. Three failed attempts
// end the wait.
struct HandshakeCase {
  const char* name;
  std::vector<int> gaps;  // one SYN pair per attempt; -1: an attempt with no first SYN
  bool linked;
  int reads;  // byte reads made in all
};

class Handshake : public ::testing::TestWithParam<HandshakeCase> {};

// The purge count stays 1 however many attempts run, so input is dropped only once, not between
// attempts; otherwise a SYN already waiting for the next attempt could be lost. Nothing may be
// sent, as the handshake only listens.
TEST_P(Handshake, CountsReads) {
  ScriptedPort port;
  for (int gap : GetParam().gaps) {
    if (gap < 0) {
      port.ScriptTimeouts(1);
    } else {
      ScriptSynPair(port, gap);
    }
  }
  std::atomic<bool> stop{false};
  EXPECT_EQ(WaitForLink(port, stop), GetParam().linked);
  // The port logs one timeout per byte read, so the size of the log is the number of reads.
  EXPECT_EQ(static_cast<int>(port.byte_read_timeouts.size()), GetParam().reads);
  EXPECT_EQ(port.purges, 1);
  EXPECT_TRUE(port.sent.empty());
}

// Each sum has one bracket per attempt: the read that finds the first SYN plus the reads up to the
// second. {9, 10} gives (1 + 10) + (1 + 11) = 23, and a silent attempt costs a single read.
INSTANTIATE_TEST_SUITE_P(
    Cases, Handshake,
    ::testing::Values(
        // Second SYN on read 11: linked.
        HandshakeCase{"TenTimeoutsThenSyn", {10}, true, 1 + 11},
        // Second SYN on read 10 fails; the next attempt starts with a 900 ms read.
        HandshakeCase{"NineTimeoutsThenSynRetries", {9, 10}, true, (1 + 10) + (1 + 11)},
        HandshakeCase{"SecondSynOnLastRead", {88}, true, 1 + 89},
        HandshakeCase{"BurstEveryAttempt", {0, 0, 0}, false, 3 * 2},
        HandshakeCase{"TwoSilentAttemptsThenLink", {-1, -1, 10}, true, 1 + 1 + 12},
        // Silence: three first reads, nothing else.
        HandshakeCase{"Silence", {}, false, 3}),
    test::CaseName());

// The 23 reads split into a failed attempt at t[0] to t[10] and a linking one at t[11] to t[22].
// Only the read that opens an attempt waits 900 ms; the ones after it wait 20 ms.
TEST(Handshake, ReadTimeouts) {
  ScriptedPort port;
  ScriptSynPair(port, 9);
  ScriptSynPair(port, 10);
  std::atomic<bool> stop{false};
  ASSERT_TRUE(WaitForLink(port, stop));
  const auto& t = port.byte_read_timeouts;
  // Must stop the test on a mismatch, since the checks below index up to t[22].
  ASSERT_EQ(t.size(), 23u);
  EXPECT_EQ(t[0], 900);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(t[i], 20) << i;
  EXPECT_EQ(t[11], 900);
  for (int i = 12; i <= 22; ++i) EXPECT_EQ(t[i], 20) << i;
}

// The script fits the limit exactly: 1 + 89 reads per attempt, 270 in all. With a smaller limit, a
// leftover timeout would be taken as the first read of the next attempt, and the count would no
// longer be 270.
TEST(Handshake, SynThenSilenceEndsEachAttemptAfter89Reads) {
  ScriptedPort port;
  for (int attempt = 0; attempt < 3; ++attempt) {
    port.ScriptBytes({kSyn});
    port.ScriptTimeouts(89);
  }
  std::atomic<bool> stop{false};
  EXPECT_FALSE(WaitForLink(port, stop));
  EXPECT_EQ(port.byte_read_timeouts.size(), 3u * 90u);
}

// Five noise bytes and five timeouts make ten reads without SYN, so the second SYN falls on read
// 11 and links. With the first SYN that is 12 reads. Noise neither restarts the count nor ends the
// attempt.
TEST(Handshake, NoiseCountsLikeTimeouts) {
  ScriptedPort port;
  port.ScriptBytes({kSyn, 0x55, 0x00, 0x40, 0xFF, 0x06});
  port.ScriptTimeouts(5);
  port.ScriptBytes({kSyn});
  std::atomic<bool> stop{false};
  EXPECT_TRUE(WaitForLink(port, stop));
  EXPECT_EQ(port.byte_read_timeouts.size(), 12u);
}

TEST(Handshake, StopEndsTheSecondSynWaitAtTheNextRead) {
  ScriptedPort port;
  port.ScriptBytes({kSyn});
  // Far more than the 89 reads an attempt may use, so the early end comes from the stop request
  // and not from the limit.
  port.ScriptTimeouts(200);
  std::atomic<bool> stop{false};
  // Read 5 still completes and is counted; the flag is seen before a read 6. The total of 5 also
  // shows that no further attempt is started after the stop.
  port.before_read = [&](int read) {
    if (read == 5) stop = true;  // set during read 5
  };
  EXPECT_FALSE(WaitForLink(port, stop));
  EXPECT_EQ(port.byte_read_timeouts.size(), 5u);
}

// The flag is set before the call, yet each attempt still makes its opening read. A caller that
// requests a stop may therefore wait up to 3 * 900 = 2700 ms when the line is silent.
TEST(Handshake, StopDoesNotCutTheFirstSynRead) {
  ScriptedPort port;
  std::atomic<bool> stop{true};
  EXPECT_FALSE(WaitForLink(port, stop));
  // Silence: the three 900 ms reads are made regardless of the stop request.
  EXPECT_EQ(port.byte_read_timeouts, (std::vector<int>{900, 900, 900}));
}

TEST(SendCommandFrame, PurgesThenSendsTheFrame) {
  ScriptedPort port;
  const CommandFrame frame = BuildCommandFrame(DeviceCommand::ReadSettings);
  SendCommandFrame(port, frame);
  EXPECT_EQ(port.purges, 1);
  EXPECT_EQ(port.sent, std::vector<std::uint8_t>(frame.begin(), frame.end()));
}

// The block size leaves out the start byte, which is read on its own before the block.
struct ReplyCase {
  const char* name;
  DeviceCommand command;
  std::size_t block;
};

class ReceiveReplyBlock : public ::testing::TestWithParam<ReplyCase> {};

// Two noise bytes, three timeouts and the start byte make the six 20 ms byte reads; the block then
// comes in one 250 ms read. The returned count covers the block alone, though the start byte is
// stored in reply[0] ahead of it.
TEST_P(ReceiveReplyBlock, SkipsNoiseAndReadsTheBlock) {
  ScriptedPort port;
  port.ScriptBytes({kSyn, 0x11});
  port.ScriptTimeouts(3);
  std::vector<std::uint8_t> block(GetParam().block);
  // Counting from 1 makes each byte distinct and nonzero, so a shifted or unwritten byte differs
  // from the zero-filled buffer.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i + 1);
  port.ScriptBytes({kReplyStart});
  port.ScriptBytes(block);
  std::uint8_t reply[kSettingsReplySize] = {};
  std::atomic<bool> stop{false};
  ASSERT_EQ(ReceiveReply(port, GetParam().command, reply, stop), GetParam().block);
  EXPECT_EQ(reply[0], kReplyStart);
  EXPECT_EQ(std::vector<std::uint8_t>(reply + 1, reply + 1 + block.size()), block);
  EXPECT_EQ(port.byte_read_timeouts, std::vector<int>(6, 20));
  EXPECT_EQ(port.block_read_timeouts, std::vector<int>{250});
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ReceiveReplyBlock,
    ::testing::Values(ReplyCase{"ReadMeasurement", DeviceCommand::ReadMeasurement, 30},
                      ReplyCase{"ReadSettings", DeviceCommand::ReadSettings, 64},
                      ReplyCase{"SetMode", DeviceCommand::SetMode, 64},
                      ReplyCase{"SetUnit", DeviceCommand::SetUnit, 64},
                      ReplyCase{"SetChannel", DeviceCommand::SetChannel, 64}),
    test::CaseName());

// The start byte sits on read 30, one past the limit, so it is never read and no block read
// follows.
TEST(ReceiveReply, NoReplyStartWithin29Reads) {
  ScriptedPort port;
  port.ScriptTimeouts(29);
  port.ScriptBytes({kReplyStart});
  std::uint8_t reply[kMeasurementReplySize] = {};
  std::atomic<bool> stop{false};
  EXPECT_EQ(ReceiveReply(port, DeviceCommand::ReadMeasurement, reply, stop), 0u);
  EXPECT_EQ(port.byte_read_timeouts.size(), 29u);
  EXPECT_TRUE(port.block_read_timeouts.empty());
}

// Three of the 30 block bytes arrive and the result is 3, not 0. A caller has to compare the count
// with the full block size before using the reply.
TEST(ReceiveReply, ShortBlockCountIsReturned) {
  ScriptedPort port;
  port.ScriptBytes({kReplyStart, 1, 2, 3});
  std::uint8_t reply[kMeasurementReplySize] = {};
  std::atomic<bool> stop{false};
  EXPECT_EQ(ReceiveReply(port, DeviceCommand::ReadMeasurement, reply, stop), 3u);
}

// The result is 0 even with a start byte waiting, so for these commands 0 does not mean that the
// meter was silent.
TEST(ReceiveReply, OtherCommandsReadNoBlock) {
  for (DeviceCommand command : {DeviceCommand::ReadNotebook, DeviceCommand::ClearNotebook}) {
    ScriptedPort port;
    port.ScriptBytes({kReplyStart, 1, 2, 3});
    std::uint8_t reply[kSettingsReplySize] = {};
    std::atomic<bool> stop{false};
    EXPECT_EQ(ReceiveReply(port, command, reply, stop), 0u);
    EXPECT_TRUE(port.block_read_timeouts.empty());
  }
}

TEST(ReceiveReply, StopEndsTheWaitAtTheNextRead) {
  ScriptedPort port;
  port.ScriptTimeouts(29);
  std::atomic<bool> stop{false};
  port.before_read = [&](int read) {
    if (read == 3) stop = true;
  };
  std::uint8_t reply[kMeasurementReplySize] = {};
  EXPECT_EQ(ReceiveReply(port, DeviceCommand::ReadMeasurement, reply, stop), 0u);
  EXPECT_EQ(port.byte_read_timeouts.size(), 3u);
}

// The part above 400 shrinks in proportion to the baud rate and is a whole number: 26 at 9600, 13
// at 19200, 2 at 125000, 1 at 250000.
TEST(NotebookBlockTimeout, ByteTimesPlus400) {
  EXPECT_EQ(NotebookBlockTimeout(9600), 426);
  EXPECT_EQ(NotebookBlockTimeout(19200), 413);
  EXPECT_EQ(NotebookBlockTimeout(125000), 402);
  EXPECT_EQ(NotebookBlockTimeout(250000), 401);
}

// The timeout is handed to the port unchanged. Receiving does not acknowledge: the single kAck
// comes from the separate SendBlockAck call, so the caller decides when to send it.
TEST(NotebookBlock, OneBlockReadAndAck) {
  ScriptedPort port;
  std::vector<std::uint8_t> block(kNotebookBlockSize, 0x33);
  port.ScriptBytes(block);
  std::uint8_t received[kNotebookBlockSize] = {};
  EXPECT_EQ(ReceiveNotebookBlock(port, received, 426), kNotebookBlockSize);
  EXPECT_EQ(port.block_read_timeouts, std::vector<int>{426});
  SendBlockAck(port);
  EXPECT_EQ(port.sent, std::vector<std::uint8_t>{kAck});
}

// One pause and one read, 2000 ms each, so a missing answer takes up to 4000 ms to report. A wrong
// byte counts as a refusal and is not followed by another read.
TEST(ClearAck, PausesThenReadsOneByte) {
  struct Case {
    std::vector<std::optional<std::uint8_t>> reads;
    bool acknowledged;
  };
  for (const Case& c : {Case{{kAck}, true}, Case{{kSyn}, false}, Case{{}, false}}) {
    ScriptedPort port;
    port.Script(c.reads);
    EXPECT_EQ(ReceiveClearAck(port), c.acknowledged);
    EXPECT_EQ(port.pauses, std::vector<int>{2000});
    EXPECT_EQ(port.byte_read_timeouts, std::vector<int>{2000});
  }
}

}  // namespace
}  // namespace ionlog
