// SPDX-License-Identifier: GPL-3.0-or-later
// Port names in natural order, and the serial devices found in a sysfs tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "device/port_discovery.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;

TEST(NaturalPortOrder, RegistryNamesOfThreeToFiveCharacters) {
  EXPECT_EQ(NaturalPortOrder({"COM10", "COM2", "COM1", "COM100", "LPT", "CO", "COM9", "AUX"},
                             kRegistryNameMinLength, kRegistryNameMaxLength),
            (std::vector<std::string>{"AUX", "LPT", "COM1", "COM2", "COM9", "COM10"}));
  EXPECT_TRUE(NaturalPortOrder({}, kRegistryNameMinLength, kRegistryNameMaxLength).empty());
}

TEST(NaturalPortOrder, DeviceNamesOfAnyLength) {
  EXPECT_EQ(NaturalPortOrder({"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyUSB0"}, 0, 100),
            (std::vector<std::string>{"ttyS0", "ttyACM0", "ttyUSB0", "ttyUSB2", "ttyUSB10"}));
}

class SysfsTree : public testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() / ("ionlog_sysfs_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "devices" / "usb");
    fs::create_directories(root_ / "devices" / "platform");
    fs::create_directories(root_ / "class");
  }
  void TearDown() override { fs::remove_all(root_); }

  // A tty entry; device: where its device link points (none when empty); type:
  // the serial-core type attribute (none when negative).
  void AddTty(const std::string& name, const std::string& device, int type) {
    const fs::path tty = root_ / "class" / name;
    fs::create_directories(tty);
    if (!device.empty()) fs::create_directory_symlink(root_ / "devices" / device, tty / "device");
    if (type >= 0) std::ofstream(tty / "type") << type << "\n";
  }

  fs::path root_;
};

TEST_F(SysfsTree, ListsTtysWithHardwareAndSkipsEmptyUartSlots) {
  AddTty("tty0", "", -1);  // virtual console
  AddTty("ptmx", "", -1);
  AddTty("ttyS0", "platform", 4);  // a 16550A
  AddTty("ttyS1", "platform", 0);  // a placeholder without a UART
  AddTty("ttyS2", "platform", 0);
  AddTty("ttyUSB0", "usb", -1);
  AddTty("ttyACM0", "usb", -1);
  EXPECT_EQ(NaturalPortOrder(SysfsSerialDevices(root_ / "class"), 0, 100),
            (std::vector<std::string>{"ttyS0", "ttyACM0", "ttyUSB0"}));
}

TEST_F(SysfsTree, AMissingTreeListsNothing) {
  EXPECT_TRUE(SysfsSerialDevices(root_ / "nothing").empty());
}

}  // namespace
}  // namespace ionlog
