// SPDX-License-Identifier: GPL-3.0-or-later
// The device operations against a scripted port: what each script of the
// meter's bytes comes to, what the operator is told, and what was sent.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/device_operations.h"
#include "device/sim/meter_frames.h"
#include "support/named_cases.h"
#include "testlib_recording_host.h"
#include "testlib_scripted_port.h"

namespace ionlog::testing {
namespace {

using test::PrintTo;

// The decimal separator comes first, then the time separator. StoresTheDecodedRow passes a
// different pair to show that both reach the stored texts.
const LocaleSeparators kSeparators{".", ":"};
// The host's records are compared as plain text, so the expected message carries the name of the
// request in front of it.
const std::string kNoAnswer = "ShowMessage no answer from the meter";
const std::string kNotAllRead = "ShowMessage Возможно не все данные считаны!";

// A handshake the protocol accepts: SYN, ten silent reads, SYN.
void ScriptLink(ScriptedPort& port) {
  port.ScriptBytes({kSyn});
  port.ScriptTimeouts(10);
  port.ScriptBytes({kSyn});
}

// Three attempts that see no SYN.
void ScriptNoLink(ScriptedPort& port) { port.ScriptTimeouts(3); }

// The expected texts in StoresTheDecodedRow derive from this reading: 3.5 becomes the value text
// and 10:42:07 the device time. Changing it here means changing them there.
MeterReading Reading() {
  MeterReading reading;
  reading.unit = 3;
  reading.value = 3.5f;
  reading.time = {2024, 12, 14, 10, 42, 7};
  return reading;
}

// The size may be smaller than the real frame, which is how the cases script a reply that breaks
// off. The bytes are copied, so the caller's buffer need not outlive the call.
void ScriptFrame(ScriptedPort& port, const std::uint8_t* frame, std::size_t size) {
  port.ScriptBytes(std::vector<std::uint8_t>(frame, frame + size));
}

// Without faults the reply is intact. The device number 1234 is the one expected back in the row's
// ndev.
void ScriptMeasurement(ScriptedPort& port, const FrameFaults& faults = {}) {
  const MeasurementReply reply = EncodeMeasurement(1234, Reading(), faults);
  ScriptFrame(port, reply.data(), reply.size());
}

// Turns the fixed-size frame into a vector, so that it can be compared with port.sent or joined
// with further expected bytes.
std::vector<std::uint8_t> Frame(DeviceCommand command, std::uint8_t parameter = 0) {
  const CommandFrame frame = BuildCommandFrame(command, parameter);
  return {frame.begin(), frame.end()};
}

// The requests a host saw, without the exchange indicator.
std::vector<std::string> Told(const RecordingHost& host) {
  std::vector<std::string> told;
  for (const std::string& request : host.Requests()) {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test and not a search through the text.
    if (request.rfind("Indicator", 0) != 0) told.push_back(request);
  }
  return told;
}

// Equal counts alone would accept "normal, red", which leaves the indicator red, so the last
// indicator request is checked too. A run that never touches the indicator passes with zero of
// each.
void ExpectIndicatorBackToNormal(const RecordingHost& host) {
  const std::vector<std::string> requests = host.Requests();
  EXPECT_EQ(host.Count("Indicator red"), host.Count("Indicator normal"));
  for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
    if (it->rfind("Indicator", 0) == 0) {
      EXPECT_EQ(*it, "Indicator normal");
      break;
    }
  }
}

// One scripted poll. A case where request_sent is false expects both an empty port.sent and no red
// indicator, because the pass ended before the link was up.
struct PollCase {
  const char* name;
  std::function<void(ScriptedPort&)> script;
  bool store_fails;
  PassOutcome outcome;
  bool request_sent;
  std::vector<std::string> told;
};

class PollPassCases : public ::testing::TestWithParam<PollCase> {};

// Runs a single pass over the script and compares four things: the outcome, the bytes sent, the
// requests to the operator and the indicator. Anything left in the script after the pass has ended
// is not checked.
TEST_P(PollPassCases, Outcome) {
  const PollCase& c = GetParam();
  ScriptedPort port;
  c.script(port);
  RecordingHost host;
  if (c.store_fails) {
    // The exception plays a store that refuses the row. Its text is expected word for word in the
    // operator's message, and no Append request is expected beside it.
    host.on_append = [](const MeasurementRecord&) {
      throw std::runtime_error("Field not found: NOTE");
    };
  }
  std::atomic<bool> stop{false};
  EXPECT_EQ(PollPass(port, stop, host, kSeparators).outcome, c.outcome);
  EXPECT_EQ(port.sent,
            c.request_sent ? Frame(DeviceCommand::ReadMeasurement) : std::vector<std::uint8_t>{});
  EXPECT_EQ(Told(host), c.told);
  // The indicator turns red once for the one request sent. If no request goes out it must not turn
  // red at all.
  EXPECT_EQ(host.Count("Indicator red"), c.request_sent ? 1 : 0);
  ExpectIndicatorBackToNormal(host);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PollPassCases,
    ::testing::Values(PollCase{"Stored",
                               [](ScriptedPort& port) {
                                 ScriptLink(port);
                                 // The expected "Append shown" text ends in three spaces: one
                                 // separates the note, and the other two are the note itself, as
                                 // StoresTheDecodedRow checks.
                                 ScriptMeasurement(port);
                               },
                               false,
                               PassOutcome::kStored,
                               true,
                               {"Append shown   "}},
                      PollCase{"BadReplyCrc",
                               [](ScriptedPort& port) {
                                 ScriptLink(port);
                                 ScriptMeasurement(port, {.bad_reply_crc = true});
                               },
                               false,
                               PassOutcome::kDamagedReply,
                               true,
                               {}},
                      PollCase{"ShortReply",
                               [](ScriptedPort& port) {
                                 ScriptLink(port);
                                 const MeasurementReply reply = EncodeMeasurement(1234, Reading());
                                 // Only the first 20 bytes arrive. Some bytes followed by silence
                                 // count as a damaged reply, while complete silence after the
                                 // request is kNoReply.
                                 ScriptFrame(port, reply.data(), 20);
                               },
                               false,
                               PassOutcome::kDamagedReply,
                               true,
                               {}},
                      PollCase{"LinkButNoReply",
                               [](ScriptedPort& port) { ScriptLink(port); },
                               false,
                               PassOutcome::kNoReply,
                               true,
                               {}},
                      PollCase{"NoLink", ScriptNoLink, false, PassOutcome::kNoLink, false, {}},
                      PollCase{"PortLostDuringTheHandshake",
                               [](ScriptedPort& port) {
                                 // The port goes away after the first SYN and three of the ten
                                 // silent reads. The full link scripted behind it shows that the
                                 // pass does not carry on after the loss: nothing may be sent.
                                 port.ScriptBytes({kSyn});
                                 port.ScriptTimeouts(3);
                                 port.ScriptVanish();
                                 ScriptLink(port);
                               },
                               false,
                               PassOutcome::kPortLost,
                               false,
                               {}},
                      PollCase{"PortLostDuringTheReply",
                               [](ScriptedPort& port) {
                                 ScriptLink(port);
                                 const MeasurementReply reply = EncodeMeasurement(1234, Reading());
                                 // The reply is split at byte 12 with the loss in between. The
                                 // rest would complete a valid frame, so a pass that read on past
                                 // the loss would report kStored instead of kPortLost.
                                 ScriptFrame(port, reply.data(), 12);
                                 port.ScriptVanish();
                                 ScriptFrame(port, reply.data() + 12, reply.size() - 12);
                               },
                               false,
                               PassOutcome::kPortLost,
                               true,
                               {}},
                      PollCase{"RowNotStored",
                               [](ScriptedPort& port) {
                                 ScriptLink(port);
                                 ScriptMeasurement(port);
                               },
                               true,
                               PassOutcome::kNotStored,
                               true,
                               {"ShowMessage Field not found: NOTE"}}),
    test::CaseName());

// Uses a comma and a dash as separators, so 3.5 has to come out as "  3,5 ", padding included, and
// the time as "10-42-07". A separator fixed in the code would fail here.
TEST(PollPass, StoresTheDecodedRow) {
  ScriptedPort port;
  ScriptLink(port);
  ScriptMeasurement(port);
  RecordingHost host;
  std::atomic<bool> stop{false};
  const PassResult pass = PollPass(port, stop, host, {",", "-"});
  ASSERT_EQ(pass.outcome, PassOutcome::kStored);
  // Has to be an ASSERT: calling front() on an empty list is undefined, so the test must stop here
  // if no row was stored.
  ASSERT_EQ(host.Records().size(), 1u);
  const MeasurementRecord row = host.Records().front();
  EXPECT_EQ(row.ndev, 1234);
  EXPECT_EQ(row.value, "  3,5 ");
  EXPECT_EQ(row.dev_time, "10-42-07");
  EXPECT_EQ(row.note, "  ");
  // The pass reports the time of the row it stored, which is a separate field from the device time
  // checked above.
  EXPECT_EQ(pass.row_time, row.time);
}

TEST(PollPass, StopDuringTheHandshakeSendsNothing) {
  ScriptedPort port;
  ScriptLink(port);
  ScriptMeasurement(port);
  std::atomic<bool> stop{false};
  // Read 4 falls among the ten silent reads of the handshake, so the stop flag is raised when the
  // link is half made. A complete reply is scripted as well, which shows that the stop ended the
  // pass and not a lack of data.
  port.before_read = [&](int read) {
    if (read == 4) stop = true;
  };
  RecordingHost host;
  EXPECT_EQ(PollPass(port, stop, host, kSeparators).outcome, PassOutcome::kStopped);
  EXPECT_TRUE(port.sent.empty());
  // Looks at the unfiltered requests, so even a change of the indicator would fail the test.
  EXPECT_TRUE(host.Requests().empty());
}

// A status of nullopt means that this outcome gives no status text of its own.
struct TickCase {
  PassOutcome last_pass;
  const char* last_row_time;
  std::optional<std::string> status;
};

// The row time matters only where the meter was silent, with or without a link: "10:42:07" adds
// "since 10:42:07", and an empty time leaves that part out. A bad reply and a lost port give the
// same text whatever the time, and the stored, not stored and stopped outcomes give none.
TEST(FailedTickStatus, ByTheLastPass) {
  const TickCase cases[] = {
      {PassOutcome::kNoLink, "10:42:07", "no answer since 10:42:07"},
      {PassOutcome::kNoReply, "10:42:07", "no answer since 10:42:07"},
      {PassOutcome::kNoLink, "", "no answer"},
      {PassOutcome::kDamagedReply, "10:42:07", "bad reply"},
      {PassOutcome::kPortLost, "10:42:07", "port lost"},
      {PassOutcome::kPortLost, "", "port lost"},
      {PassOutcome::kStored, "10:42:07", std::nullopt},
      {PassOutcome::kNotStored, "10:42:07", std::nullopt},
      {PassOutcome::kStopped, "10:42:07", std::nullopt},
  };
  for (const TickCase& c : cases) {
    EXPECT_EQ(FailedTickStatus(c.last_pass, c.last_row_time), c.status)
        << static_cast<int>(c.last_pass) << " " << c.last_row_time;
  }
}

// The mode position counts from zero, so 2 picks the third and last mode of the list and is just
// inside the range. ContentsComeFromTheReply expects this position and channel back.
SettingsReply UsableSettings() {
  MeterState state;
  state.modes = {1, 2, 7};
  state.mode_position = 2;
  state.live.channel = 2;
  return EncodeSettings(state);
}

// requests_sent counts the passes that got as far as a link, which can be fewer than the passes
// made.
struct SettingsCase {
  const char* name;
  std::function<void(ScriptedPort&)> script;
  SettingsOutcome outcome;
  int requests_sent;
  std::vector<std::string> told;
};

class SettingsCases : public ::testing::TestWithParam<SettingsCase> {};

// Sends SetUnit with 5 and expects the same frame again on every retry, so a retry repeats the
// command itself and does not switch to ReadSettings.
TEST_P(SettingsCases, Outcome) {
  const SettingsCase& c = GetParam();
  ScriptedPort port;
  c.script(port);
  RecordingHost host;
  std::atomic<bool> stop{false};
  const SettingsResult result = ExchangeSettings(port, DeviceCommand::SetUnit, 5, stop, host);
  EXPECT_EQ(result.outcome, c.outcome);
  // Contents are present exactly when the outcome is kRead. Callers may look at them in no other
  // case.
  EXPECT_EQ(result.contents.has_value(), c.outcome == SettingsOutcome::kRead);
  std::vector<std::uint8_t> expected_sent;
  for (int i = 0; i < c.requests_sent; ++i) {
    const std::vector<std::uint8_t> frame = Frame(DeviceCommand::SetUnit, 5);
    expected_sent.insert(expected_sent.end(), frame.begin(), frame.end());
  }
  EXPECT_EQ(port.sent, expected_sent);
  EXPECT_EQ(Told(host), c.told);
  ExpectIndicatorBackToNormal(host);
}

// One complete pass, a handshake and then a reply. Cases with retries call it once per pass,
// because each retry makes its link anew.
void ScriptSettings(ScriptedPort& port, const SettingsReply& reply) {
  ScriptLink(port);
  ScriptFrame(port, reply.data(), reply.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsCases,
    ::testing::Values(
        SettingsCase{"Read",
                     [](ScriptedPort& port) { ScriptSettings(port, UsableSettings()); },
                     SettingsOutcome::kRead,
                     1,
                     {}},
        SettingsCase{"DamagedThenRead",
                     [](ScriptedPort& port) {
                       // Only the checksum is wrong here. A damaged reply leads to another pass,
                       // so two requests are sent before the good reply is read.
                       MeterState state;
                       ScriptSettings(port, EncodeSettings(state, {.bad_reply_crc = true}));
                       ScriptSettings(port, UsableSettings());
                     },
                     SettingsOutcome::kRead,
                     2,
                     {}},
        SettingsCase{"PositionOutsideTheModeList",
                     [](ScriptedPort& port) {
                       // Two modes have the positions 0 and 1, so position 2 points past the list.
                       // The frame itself arrived intact, so the exchange reports kUnusable after
                       // one request instead of asking again.
                       MeterState state;
                       state.modes = {1, 2};
                       state.mode_position = 2;
                       ScriptSettings(port, EncodeSettings(state));
                     },
                     SettingsOutcome::kUnusable,
                     1,
                     {}},
        SettingsCase{"DamagedFourTimes",
                     [](ScriptedPort& port) {
                       MeterState state;
                       // Four passes are the limit, so the fourth damaged reply settles the
                       // outcome. The operator gets no message from the exchange here, unlike
                       // after silence.
                       for (int pass = 0; pass < 4; ++pass) {
                         ScriptSettings(port, EncodeSettings(state, {.bad_reply_crc = true}));
                       }
                     },
                     SettingsOutcome::kDamagedReply,
                     4,
                     {}},
        SettingsCase{"Silence",
                     [](ScriptedPort& port) {
                       // Each pass spends its three handshake attempts on silence, which makes 4 x
                       // 3 = 12 timeouts. With no link not one request is sent.
                       for (int pass = 0; pass < 4; ++pass) ScriptNoLink(port);
                     },
                     SettingsOutcome::kNoAnswer,
                     0,
                     {kNoAnswer}},
        SettingsCase{"LinkWithoutReplies",
                     [](ScriptedPort& port) {
                       for (int pass = 0; pass < 4; ++pass) {
                         ScriptLink(port);
                         // The silence has to cover the whole wait for a reply. If it were
                         // shorter, the SYN of the next link would be read as the start of this
                         // reply.
                         port.ScriptTimeouts(29);
                       }
                     },
                     SettingsOutcome::kNoAnswer,
                     4,
                     {kNoAnswer}},
        SettingsCase{"PortLostAfterADamagedReply",
                     [](ScriptedPort& port) {
                       MeterState state;
                       // A damaged reply followed by a lost port is still reported as damaged, and
                       // without the no-answer message, because the meter did answer once.
                       // PortLostBeforeAnAnswer below is the counterpart.
                       ScriptSettings(port, EncodeSettings(state, {.bad_reply_crc = true}));
                       port.ScriptVanish();
                       ScriptSettings(port, UsableSettings());
                     },
                     SettingsOutcome::kDamagedReply,
                     1,
                     {}},
        SettingsCase{"PortLostBeforeAnAnswer",
                     [](ScriptedPort& port) {
                       // The port goes away after two of the three handshake attempts. As nothing
                       // was received before, the outcome is kPortLost and the operator is told
                       // that there was no answer.
                       port.ScriptTimeouts(2);
                       port.ScriptVanish();
                       ScriptSettings(port, UsableSettings());
                     },
                     SettingsOutcome::kPortLost,
                     0,
                     {kNoAnswer}}),
    test::CaseName());

TEST(ExchangeSettings, ContentsComeFromTheReply) {
  ScriptedPort port;
  ScriptSettings(port, UsableSettings());
  RecordingHost host;
  std::atomic<bool> stop{false};
  const SettingsResult result = ExchangeSettings(port, DeviceCommand::ReadSettings, 0, stop, host);
  // Stops the test when there are no contents, since the lines below dereference them.
  ASSERT_TRUE(result.contents);
  EXPECT_EQ(result.contents->modes.size(), 3u);
  EXPECT_EQ(result.contents->mode_index, 2);
  EXPECT_EQ(result.contents->chan_text, "2");
  EXPECT_EQ(port.sent, Frame(DeviceCommand::ReadSettings));
}

// A notebook of blocks: 'R' a record, 'E' an empty slot, 'D' a damaged
// block, 'S' a short block, 'V' the port vanishes; after the script the meter
// is silent. No blocks: no link either.
void ScriptNotebook(ScriptedPort& port, const std::string& blocks) {
  if (blocks.empty()) return ScriptNoLink(port);
  // The whole notebook runs over one link: the handshake is scripted once and the blocks follow
  // without another.
  ScriptLink(port);
  for (char kind : blocks) {
    if (kind == 'V') {
      port.ScriptVanish();
      continue;
    }
    // Empty and damaged blocks are built at full length, so they differ from a record in content
    // and not in size.
    MeasurementReply block = kind == 'E' ? EncodeEmptyNotebookSlot(1234)
                             : kind == 'D'
                                 ? EncodeMeasurement(1234, Reading(), {.bad_reply_crc = true})
                                 : EncodeMeasurement(1234, Reading());
    ScriptFrame(port, block.data(), kind == 'S' ? 12 : block.size());
    // The silent read marks the end of the short block. Without it the bytes of a following block
    // would fill up the missing ones.
    if (kind == 'S') port.ScriptTimeouts(1);
  }
}

// The three counts can differ. An empty slot is read and acknowledged but stores no row, and a
// block whose row could not be stored is read but not acknowledged.
struct NotebookCase {
  const char* name;
  std::string blocks;
  // The number of the append that throws, counted from 1.
  int failing_append;  // 0: none
  NotebookOutcome outcome;
  int blocks_read;
  int rows_stored;
  int acks;
  std::vector<std::string> messages;
};

class NotebookCases : public ::testing::TestWithParam<NotebookCase> {};

// Downloads at 9600 baud, which is parameter 0 in the request. The result's row count is also held
// against the rows the host really kept.
TEST_P(NotebookCases, Outcome) {
  const NotebookCase& c = GetParam();
  ScriptedPort port;
  ScriptNotebook(port, c.blocks);
  RecordingHost host;
  int appends = 0;
  host.on_append = [&](const MeasurementRecord&) {
    // The counter is raised before the comparison, so it is at least 1 and a failing_append of 0
    // never matches.
    if (++appends == c.failing_append) throw std::runtime_error("Disk full");
  };
  std::atomic<bool> stop{false};
  const NotebookResult result = DownloadNotebook(port, 9600, stop, host, kSeparators);
  EXPECT_EQ(result.outcome, c.outcome);
  EXPECT_EQ(result.blocks_read, c.blocks_read);
  EXPECT_EQ(result.rows_stored, c.rows_stored);
  EXPECT_EQ(static_cast<int>(host.Records().size()), c.rows_stored);
  std::vector<std::string> messages;
  for (const std::string& request : host.Requests()) {
    // Keeps the operator messages alone. The Append and ProgressStep requests have a test of their
    // own below.
    if (request.rfind("ShowMessage", 0) == 0) messages.push_back(request);
  }
  EXPECT_EQ(messages, c.messages);
  std::vector<std::uint8_t> sent = Frame(DeviceCommand::ReadNotebook, 0);
  // Without a link the request is not sent either, so nothing at all may have gone out.
  if (c.blocks.empty()) sent.clear();
  // The request goes out once, and after it one acknowledgement byte for each block that was dealt
  // with.
  sent.insert(sent.end(), c.acks, kAck);
  EXPECT_EQ(port.sent, sent);
  ExpectIndicatorBackToNormal(host);
}

// Only 512 blocks make a complete download: 510 empty slots and two records. A damaged or short
// block ends it, so "RDR" reads one block and never reaches the intact third. In "RRR" with the
// second append failing, two blocks are read but one is acknowledged, which shows that the
// acknowledgement follows the storing.
INSTANTIATE_TEST_SUITE_P(
    Table, NotebookCases,
    ::testing::Values(
        NotebookCase{"FullNotebook",
                     std::string(510, 'E') + "RR",
                     0,
                     NotebookOutcome::kComplete,
                     512,
                     2,
                     512,
                     {}},
        NotebookCase{
            "MeterStopsSending", "RRR", 0, NotebookOutcome::kIncomplete, 3, 3, 3, {kNotAllRead}},
        NotebookCase{"EmptySlotsStoreNothing",
                     "RERE",
                     0,
                     NotebookOutcome::kIncomplete,
                     4,
                     2,
                     4,
                     {kNotAllRead}},
        NotebookCase{
            "DamagedBlock", "RDR", 0, NotebookOutcome::kIncomplete, 1, 1, 1, {kNotAllRead}},
        NotebookCase{"ShortBlock", "RRS", 0, NotebookOutcome::kIncomplete, 2, 2, 2, {kNotAllRead}},
        NotebookCase{"RowNotStored",
                     "RRR",
                     2,
                     NotebookOutcome::kNotStored,
                     2,
                     1,
                     1,
                     {"ShowMessage Disk full"}},
        NotebookCase{"PortLostKeepsTheRowsBefore",
                     "RERVR",
                     0,
                     NotebookOutcome::kPortLost,
                     3,
                     2,
                     3,
                     {kNotAllRead}},
        NotebookCase{"NoLink", "", 0, NotebookOutcome::kNoLink, 0, 0, 0, {kNoAnswer}}),
    test::CaseName());

// The notes number the blocks and not the rows: 15 empty slots put the first record at 16, and 16
// more put the second at 33. Progress steps after blocks 16 and 32, empty ones included, and the
// row of block 16 is appended before its step.
TEST(DownloadNotebook, NotesNumberTheBlocksAndProgressStepsEverySixteen) {
  ScriptedPort port;
  ScriptNotebook(port, std::string(15, 'E') + "R" + std::string(16, 'E') + "R");
  RecordingHost host;
  std::atomic<bool> stop{false};
  const NotebookResult result = DownloadNotebook(port, 19200, stop, host, kSeparators);
  EXPECT_EQ(result.outcome, NotebookOutcome::kIncomplete);
  EXPECT_EQ(Told(host), (std::vector<std::string>{"Append Блокнот 16", "ProgressStep",
                                                  "ProgressStep", "Append Блокнот 33",
                                                  "ShowMessage Возможно не все данные считаны!"}));
  // The first 19 bytes are the request, with the code 1 for 19200 as its parameter. The
  // acknowledgements come after them.
  EXPECT_EQ(std::vector<std::uint8_t>(port.sent.begin(), port.sent.begin() + 19),
            Frame(DeviceCommand::ReadNotebook, 1));
  // There is one pause in the whole download and not one per block, although 33 blocks were read.
  EXPECT_EQ(port.pauses, std::vector<int>{100});
}

struct ClearCase {
  const char* name;
  // Each entry stands for one request that was sent, so the length of the list is also the number
  // of frames expected on the port.
  std::vector<std::optional<std::uint8_t>> answers;  // after each request; none: no link
  ClearOutcome outcome;
  std::vector<std::string> told;
};

class ClearCases : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearCases, Outcome) {
  const ClearCase& c = GetParam();
  ScriptedPort port;
  for (const auto& answer : c.answers) {
    // Every request is preceded by a handshake of its own, including a repeated one.
    ScriptLink(port);
    port.Script({answer});
  }
  // Three requests are the limit, so a shorter list leaves room for another try, which then finds
  // no link. After an acknowledgement this part of the script is not needed.
  if (c.answers.size() < 3) ScriptNoLink(port);
  RecordingHost host;
  std::atomic<bool> stop{false};
  EXPECT_EQ(ClearNotebook(port, stop, host), c.outcome);
  EXPECT_EQ(Told(host), c.told);
  EXPECT_EQ(port.sent.size(), c.answers.size() * kCommandFrameSize);
  // Unlike polling and downloading, clearing does not use the exchange indicator.
  EXPECT_EQ(host.Count("Indicator red"), 0);
}

// Any byte other than kAck counts as no acknowledgement, just like silence, so 0x15 and a timeout
// both lead to "no ack." and another request. Success shows a blank status, which replaces an
// earlier "no ack.". A missing link gives kNoLink and the operator message even when a request had
// gone out before.
INSTANTIATE_TEST_SUITE_P(
    Table, ClearCases,
    ::testing::Values(ClearCase{"Acknowledged", {kAck}, ClearOutcome::kCleared, {"ShowStatus  "}},
                      ClearCase{"AcknowledgedOnTheThirdRequest",
                                {0x15, ScriptedPort::kTimeout, kAck},
                                ClearOutcome::kCleared,
                                {"ShowStatus no ack.", "ShowStatus no ack.", "ShowStatus  "}},
                      ClearCase{
                          "NeverAcknowledged",
                          {ScriptedPort::kTimeout, ScriptedPort::kTimeout, ScriptedPort::kTimeout},
                          ClearOutcome::kNoAck,
                          {"ShowStatus no ack.", "ShowStatus no ack.", "ShowStatus no ack."}},
                      ClearCase{"NoLink", {}, ClearOutcome::kNoLink, {kNoAnswer}},
                      ClearCase{"LinkLostAfterAFailedRequest",
                                {ScriptedPort::kTimeout},
                                ClearOutcome::kNoLink,
                                {"ShowStatus no ack.", kNoAnswer}}),
    test::CaseName());

}  // namespace
}  // namespace ionlog::testing
