// SPDX-License-Identifier: GPL-3.0-or-later
// The Win32 serial port against the simulated meter, whose pseudo-terminal
// scripts/windows.sh maps into wine as the COM ports named by
// IONLOG_TEST_COM_PORT (one digit) and IONLOG_TEST_COM_PORT_ABOVE_9.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>

#include "device/link.h"
#include "device/serial_port.h"

namespace ionlog {
namespace {

std::string PortFromEnvironment(const char* variable) {
  const char* port = std::getenv(variable);
  if (port == nullptr || *port == '\0') {
    ADD_FAILURE() << variable << " is not set: run these tests through scripts/windows.sh";
    return {};
  }
  return port;
}

std::unique_ptr<SerialPort> OpenAtBaud(const std::string& name) {
  auto port = MakeSerialPort();
  port->Open(name);
  port->Configure(9600);
  EXPECT_EQ(port->LastError(), 0);
  return port;
}

TEST(Win32SerialPort, HandshakeRequestsAndRepliesWithTheMeter) {
  // Both names: COM10 and above only open as \\.\COMn.
  for (const char* variable : {"IONLOG_TEST_COM_PORT", "IONLOG_TEST_COM_PORT_ABOVE_9"}) {
    SCOPED_TRACE(variable);
    auto port = OpenAtBaud(PortFromEnvironment(variable));
    const std::atomic<bool> stop{false};
    ASSERT_TRUE(WaitForLink(*port, stop));
    SendCommandFrame(*port, BuildCommandFrame(DeviceCommand::ReadMeasurement));
    MeasurementReply measurement{};
    const std::size_t received =
        ReceiveReply(*port, DeviceCommand::ReadMeasurement, measurement.data(), stop);
    EXPECT_TRUE(MeasurementReplyAccepted(measurement, received));

    ASSERT_TRUE(WaitForLink(*port, stop));
    SendCommandFrame(*port, BuildCommandFrame(DeviceCommand::ReadSettings));
    SettingsReply settings{};
    EXPECT_TRUE(SettingsReplyAccepted(
        settings, ReceiveReply(*port, DeviceCommand::ReadSettings, settings.data(), stop)));
  }
}

TEST(Win32SerialPort, ReceiveWaitsForTheWholeBlockTimeOutAndKeepsTheOrder) {
  auto port = OpenAtBaud(PortFromEnvironment("IONLOG_TEST_COM_PORT"));
  // The idle meter sends SYNs only: a byte arrives, a long block does not.
  EXPECT_EQ(port->ReceiveByte(2000), kSyn);
  EXPECT_EQ(port->LastError(), 0);
  std::uint8_t block[64];
  const auto start = std::chrono::steady_clock::now();
  const std::size_t received = port->ReceiveBlock(block, sizeof block, 700);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
  EXPECT_LT(received, sizeof block);
  EXPECT_NE(port->LastError(), 0);
  for (std::size_t i = 0; i < received; ++i) EXPECT_EQ(block[i], kSyn);
  // The next byte comes after the read-ahead, not lost in it.
  EXPECT_EQ(port->ReceiveByte(2000), kSyn);
  EXPECT_EQ(port->LastError(), 0);
}

TEST(Win32SerialPort, ASecondOpenOfTheSamePortFailsUntilTheFirstCloses) {
  const std::string name = PortFromEnvironment("IONLOG_TEST_COM_PORT");
  auto first = OpenAtBaud(name);
  auto second = MakeSerialPort();
  EXPECT_THROW(second->Open(name), SerialPortError);
  first.reset();
  EXPECT_NO_THROW(second->Open(name));
}

TEST(Win32SerialPort, AMissingPortIsNamedInTheError) {
  auto port = MakeSerialPort();
  try {
    port->Open("COM98");
    FAIL() << "COM98 opened";
  } catch (const SerialPortError& e) {
    EXPECT_NE(std::string(e.what()).find("COM98"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace ionlog
