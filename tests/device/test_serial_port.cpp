// SPDX-License-Identifier: GPL-3.0-or-later
// The termios serial port against a hand-driven pseudo-terminal.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/command_frame.h"
#include "device/serial_port.h"
#include "device/sim/in_process_line.h"
#include "device/virtual_port.h"
#include "testlib_pty.h"

namespace ionlog {
namespace {

using testing::ProcessCpuTime;
using testing::PtyPeer;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Drives the port made by MakeSerialPort from the far side of a pseudo-terminal: a test writes or
// reads raw bytes at the PtyPeer and checks what the port returns, how long it waits and which
// error it leaves. Reads, sends and Configure report trouble through LastError, while Open throws.
// One group of tests shares a fixture with a port already open at 9600 baud; the other opens its
// own ports and checks the failure texts, partly in a child process without root's rights.
// Sequence supplies counting bytes, so a lost or reordered byte shows as a mismatch.
std::vector<std::uint8_t> Sequence(std::size_t count, std::uint8_t first = 1) {
  std::vector<std::uint8_t> bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_->Open(peer_.SlavePath());
    port_->Configure(9600);
    // A fatal failure in SetUp keeps the test body from running on a port that did not open
    // properly.
    ASSERT_EQ(port_->LastError(), 0);
  }

  // Declared before port_ because members are destroyed in reverse order: the port closes first,
  // then its terminal goes away.
  PtyPeer peer_;
  std::unique_ptr<SerialPort> port_ = MakeSerialPort();
};

TEST_F(SerialPortTest, ReplyInOneBurstLosesNoByteAfterTheStart) {
  // The SYN, the start byte, 30 block bytes and 5 more go out in one write. A port that reads
  // ahead must keep what it took beyond the byte asked for, or the block would begin too late.
  std::vector<std::uint8_t> burst = {kSyn, kReplyStart};
  const auto block = Sequence(30, 0x80);
  burst.insert(burst.end(), block.begin(), block.end());
  const auto next = Sequence(5, 0x10);
  burst.insert(burst.end(), next.begin(), next.end());
  peer_.Write(burst);

  EXPECT_EQ(port_->ReceiveByte(500), kSyn);
  EXPECT_EQ(port_->ReceiveByte(20), kReplyStart);
  std::vector<std::uint8_t> received(30);
  ASSERT_EQ(port_->ReceiveBlock(received.data(), received.size(), 250), 30u);
  EXPECT_EQ(received, block);
  EXPECT_EQ(port_->LastError(), 0);
  // Bytes beyond the block stay for the next call, in order.
  std::vector<std::uint8_t> rest(5);
  EXPECT_EQ(port_->ReceiveBlock(rest.data(), rest.size(), 250), 5u);
  EXPECT_EQ(rest, next);
}

TEST_F(SerialPortTest, ReadAheadReturnsMoreThanItsSizeInOrder) {
  std::vector<std::uint8_t> sent(10000);
  // The i / 256 term makes each run of 256 bytes differ from the one before, so a lost run of that
  // length is noticed. With i * 7 alone, bytes 0 and 256 would both be 0; here they are 0 and 1.
  for (std::size_t i = 0; i < sent.size(); ++i)
    sent[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  // Writes from a second thread, since a write larger than the terminal's buffer can block until
  // someone reads.
  std::thread writer([&] { peer_.Write(sent); });
  std::vector<std::uint8_t> received(sent.size());
  std::size_t got = 0;
  got += port_->ReceiveByte(2000) == sent[0] ? 1 : 0;
  received[0] = sent[0];
  // Mixes both kinds of read, one byte, then a block up to byte 5000, then single bytes, so the
  // order has to hold across each change.
  got += port_->ReceiveBlock(received.data() + 1, 4999, 5000);
  while (got < sent.size()) {
    const std::uint8_t byte = port_->ReceiveByte(2000);
    // The end is taken from LastError and not from the value, because 0 also occurs in the data.
    if (port_->LastError() != 0) break;
    received[got++] = byte;
  }
  // Joined before the assertion: a fatal failure returns from the test, and destroying a thread
  // that was not joined ends the whole program.
  writer.join();
  ASSERT_EQ(got, sent.size());
  EXPECT_EQ(received, sent);
}

TEST_F(SerialPortTest, ReceiveByteTimesOutWithZero) {
  EXPECT_EQ(port_->ReceiveByte(30), 0);
  // Zero is also a valid data byte, so LastError is what tells a time-out apart; the next good
  // read clears it.
  EXPECT_NE(port_->LastError(), 0);
  peer_.Write({0x42});
  EXPECT_EQ(port_->ReceiveByte(1000), 0x42);
  EXPECT_EQ(port_->LastError(), 0);
}

TEST_F(SerialPortTest, BlockTimeoutCoversTheWholeBlock) {
  // One byte every 40 ms until the block ends: a per-byte time-out of 250 ms
  // would gather all 200 (eight seconds of them); the block's time-out ends it
  // with the few that came in its 250 ms.
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    for (int i = 0; i < 200 && !done; ++i) {
      peer_.Write({static_cast<std::uint8_t>(i)});
      std::this_thread::sleep_for(milliseconds(40));
    }
  });
  std::vector<std::uint8_t> received(200);
  const auto start = Clock::now();
  const std::size_t got = port_->ReceiveBlock(received.data(), received.size(), 250);
  const auto elapsed = Clock::now() - start;
  // Lets the writer stop early; join would otherwise wait for the rest of its 200 bytes.
  done = true;
  trickle.join();
  // About six or seven bytes fit, 250 / 40. The loose bounds allow for a slow machine.
  EXPECT_GE(got, 1u);
  EXPECT_LT(got, 200u);
  EXPECT_NE(port_->LastError(), 0);
  EXPECT_GE(elapsed, milliseconds(250));
  // A block that times out still hands over the bytes that came, in order from the front of the
  // buffer.
  for (std::size_t i = 0; i < got; ++i) EXPECT_EQ(received[i], i);
}

TEST_F(SerialPortTest, PurgeDropsTheReadAhead) {
  peer_.Write(Sequence(10));
  // Reading one byte gives the port the chance to take in the others, so Purge has to drop what
  // the port itself holds as well as what waits in the terminal. Otherwise 2 would come next.
  EXPECT_EQ(port_->ReceiveByte(1000), 1);
  port_->Purge();
  EXPECT_EQ(port_->ReceiveByte(50), 0);
  EXPECT_NE(port_->LastError(), 0);
}

TEST_F(SerialPortTest, SendReachesTheLine) {
  const CommandFrame frame = BuildCommandFrame(DeviceCommand::ReadMeasurement);
  port_->Send(frame.data(), frame.size());
  EXPECT_EQ(port_->LastError(), 0);
  port_->SendByte(kAck);
  const auto line = peer_.Read(20, milliseconds(2000));
  std::vector<std::uint8_t> expected(frame.begin(), frame.end());
  expected.push_back(kAck);
  // Comparing the exact bytes shows that the frame and the single byte keep their order and that
  // the terminal adds or translates nothing.
  EXPECT_EQ(line, expected);
}

TEST_F(SerialPortTest, UnsupportedBaudLeavesAnError) {
  // A refused rate leaves the port open, so a later valid Configure works and clears the error.
  port_->Configure(12345);
  EXPECT_NE(port_->LastError(), 0);
  port_->Configure(19200);
  EXPECT_EQ(port_->LastError(), 0);
}

TEST_F(SerialPortTest, SecondOpenFailsUntilTheFirstCloses) {
  auto second = MakeSerialPort();
  EXPECT_THROW(second->Open(peer_.SlavePath()), SerialPortError);
  // Destroying the first port releases the line. The second object can be used again after its
  // failed Open.
  port_.reset();
  EXPECT_NO_THROW(second->Open(peer_.SlavePath()));
}

TEST_F(SerialPortTest, AVanishedDeviceIsLostUntilOpenedAgain) {
  EXPECT_EQ(port_->ReceiveByte(20), 0);
  EXPECT_FALSE(port_->Lost());  // a time-out is not a loss
  // Closing the master hangs up the slave side, much as an unplugged adapter does.
  peer_.CloseMaster();
  EXPECT_EQ(port_->ReceiveByte(20), 0);
  EXPECT_TRUE(port_->Lost());
  // Purging and sending on a lost port must do no harm and must not hide the loss; it lasts until
  // a device is opened again.
  port_->Purge();
  port_->SendByte(kAck);
  EXPECT_TRUE(port_->Lost());
  PtyPeer back;
  port_->Open(back.SlavePath());
  EXPECT_FALSE(port_->Lost());
}

// A poller killed while another process held the terminal open left the
// terminal's exclusive flag set; the lock is free, so the line is not in use.
TEST_F(SerialPortTest, AStaleExclusiveFlagIsClearedWhenTheLockIsFree) {
  port_.reset();
  // This plain descriptor keeps the terminal open, so the flag set through it stays, but it takes
  // no lock.
  const int other = ::open(peer_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::ioctl(other, TIOCEXCL), 0);
  if (::geteuid() != 0) {
    ::close(other);
    GTEST_SKIP() << "only root opens a terminal whose exclusive flag is set";
  }
  auto port = MakeSerialPort();
  EXPECT_NO_THROW(port->Open(peer_.SlavePath()));
  // Starts at 1 so that the expected 0 has to come from the ioctl.
  int exclusive = 1;
  ASSERT_EQ(::ioctl(other, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  // The lock still keeps a second user off the line.
  EXPECT_THROW(MakeSerialPort()->Open(peer_.SlavePath()), SerialPortError);
  ::close(other);
}

TEST_F(SerialPortTest, VanishedDeviceTimesOutWithoutSpinning) {
  peer_.CloseMaster();
  const auto wall_start = Clock::now();
  const auto cpu_start = ProcessCpuTime();
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(port_->ReceiveByte(20), 0);
    EXPECT_NE(port_->LastError(), 0);
  }
  EXPECT_EQ(port_->ReceiveByte(200), 0);
  std::uint8_t block[30];
  EXPECT_EQ(port_->ReceiveBlock(block, sizeof block, 250), 0u);
  const auto wall = Clock::now() - wall_start;
  const auto cpu = ProcessCpuTime() - cpu_start;
  // The time-outs add up to 650 ms. Each call must wait out its own, although a hung-up terminal
  // reports its state at once.
  EXPECT_GE(wall, milliseconds(10 * 20 + 200 + 250));
  // Less than a tenth of the time may be spent computing, so under 65 ms for 650 ms. A loop that
  // polls a hung-up terminal again and again without sleeping would use nearly all of it.
  EXPECT_LT(cpu * 10, wall) << "CPU " << cpu.count() << " ns over " << wall.count() << " ns";
}

TEST(SerialPortOpen, FailuresNameThePort) {
  const std::string regular = ::testing::TempDir() + "ionlog_not_a_terminal";
  std::ofstream(regular) << "x";
  // The first name has no device behind it; the regular file and /dev/null exist but are not
  // terminals.
  for (const std::string& name :
       {std::string("ttyIonlogNoSuchPort7"), regular, std::string("/dev/null")}) {
    auto port = MakeSerialPort();
    try {
      port->Open(name);
      ADD_FAILURE() << name << " opened";
    } catch (const SerialPortError& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
  std::remove(regular.c_str());
}

// The line shown under "Error 10.12" when name cannot be opened, or "opened".
std::string OpenOutcome(const std::string& name) {
  // A fresh port for each call closes on return, so one outcome cannot hold the line against the
  // next.
  auto port = MakeSerialPort();
  try {
    port->Open(name);
    return "opened";
  } catch (const std::exception& e) {
    return PortOpenReason(e);
  }
}

const char kNoSuchDevice[] =
    "No such file or directory — no such device; check the port name and that the adapter is "
    "plugged in";

TEST(SerialPortOpen, FailuresSayTheSystemsReasonAndWhatToDo) {
  PtyPeer held;
  auto holder = MakeSerialPort();
  // The holder stays open through the loop below, so the third case meets a line in use.
  holder->Open(held.SlavePath());
  const std::string regular = ::testing::TempDir() + "ionlog_plain_file";
  std::ofstream(regular) << "x";
  const struct {
    std::string name;
    std::string reason;
  } kCases[] = {
      {::testing::TempDir() + "ionlog-no-such-folder/ttyUSB0", kNoSuchDevice},
      {"", kNoSuchDevice},
      {held.SlavePath(),
       "Device or resource busy — in use by another program; close it and try again"},
      {regular, "Inappropriate ioctl for device — not a serial port; choose another port"},
  };
  for (const auto& c : kCases) EXPECT_EQ(OpenOutcome(c.name), c.reason) << "'" << c.name << "'";
  std::remove(regular.c_str());
}

// OpenOutcome(path) as a user without root's rights: as the user nobody when
// the test runs as root (root passes every permission check and the terminal's
// exclusive flag). Nothing when there is no such user to switch to.
std::optional<std::string> OpenOutcomeWithoutRoot(const std::string& path) {
  if (::geteuid() != 0) return OpenOutcome(path);
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return std::nullopt;
  // Both ids are copied at once because getpwnam returns storage that a later call may overwrite.
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  // The rights are dropped in a child process because setuid by root cannot be undone, and the
  // test process has to keep its own.
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(channel[0]);
    // The order matters: once the user id is changed, the process may no longer change its groups.
    // Leaving by _exit skips the exit handlers and buffered output copied from the parent.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    const std::string outcome = OpenOutcome(path);
    const bool written =
        ::write(channel[1], outcome.data(), outcome.size()) == static_cast<ssize_t>(outcome.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(channel[1]);
  std::string outcome;
  char buffer[256];
  // Read returns 0 when no write end is left open, which is why the parent closed its own first;
  // otherwise this loop would not end. An interrupted read is tried again.
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) outcome.append(buffer, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  ::close(channel[0]);
  // Waiting comes after reading, so the child cannot be stuck on a full pipe while the parent
  // waits for it. A failed child gives no outcome instead of a partial text.
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return outcome;
}

TEST(SerialPortOpen, APortWithoutPermissionSaysToJoinDialout) {
  PtyPeer peer;
  const std::string path = peer.SlavePath();
  // Mode 0 shuts out the owner as well, so the result is the same for an ordinary user who owns
  // the terminal and for nobody.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const std::optional<std::string> outcome = OpenOutcomeWithoutRoot(path);
  if (!outcome) GTEST_SKIP() << "cannot open the port as a user without root's rights";
  EXPECT_EQ(*outcome, "Permission denied — add your user to the group dialout and log in again");
}

// A program killed while another process held the terminal open leaves its
// exclusive flag set: every later open by a user fails, and only unplugging
// (a new device) or an administrator clears it.
TEST(SerialPortOpen, AStaleExclusiveFlagSaysToUnplugOrAskAnAdministrator) {
  PtyPeer peer;
  const std::string path = peer.SlavePath();
  // Opens the permissions to all users, so that the exclusive flag is what stops the open and not
  // the file mode.
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  // Kept open until the outcome is known, so that the flag lasts. It takes no lock, unlike the
  // port held in the earlier test, and the expected advice differs accordingly.
  const int earlier = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(earlier, 0);
  ASSERT_EQ(::ioctl(earlier, TIOCEXCL), 0);
  const std::optional<std::string> outcome = OpenOutcomeWithoutRoot(path);
  ::close(earlier);
  if (!outcome) GTEST_SKIP() << "cannot open the port as a user without root's rights";
  EXPECT_EQ(*outcome,
            "Device or resource busy — the port is locked by an earlier program; unplug it or ask "
            "an administrator");
}

TEST(SerialPortOpen, VirtualNameOpensItsFactorysPortAndOtherNamesTheDevice) {
  std::unique_ptr<MeterLine> far_end;
  RegisterVirtualPort("TESTVIRTUAL", [&far_end] {
    return MakeInProcessPort([&far_end](std::unique_ptr<MeterLine> line) {
      far_end = std::move(line);
      // The callback has to return a shared object; a plain int will do because the test drives
      // the far end itself.
      return std::make_shared<int>(0);
    });
  });
  PtyPeer peer;
  auto port = MakeSerialPort();
  port->Open("TESTVIRTUAL");
  // The far end is empty until Open runs the registered factory, so this shows that the name led
  // to it.
  ASSERT_TRUE(far_end);
  const std::uint8_t byte = 0x5A;
  far_end->Send(&byte, 1);
  EXPECT_EQ(port->ReceiveByte(1000), 0x5A);
  // The same port object opens a device by its name next.
  port->Open(peer.SlavePath());
  peer.Write({0x33});
  EXPECT_EQ(port->ReceiveByte(1000), 0x33);
  const std::vector<std::string> names = VirtualPortNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "TESTVIRTUAL"), names.end());
}

}  // namespace
}  // namespace ionlog
