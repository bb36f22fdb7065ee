// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the by-id link of the chosen serial device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "device/stable_port_link.h"

namespace ionlog {
namespace {

namespace fs = std::filesystem;

// Builds a small device tree on disk, two plain files in place of serial devices plus a by-id
// folder of symlinks to them, and compares what StablePortLink gives for a device path with the
// link that points there. SetUp makes the tree before the test body and TearDown deletes it
// afterwards, with folder_ shared between them.
class StablePortLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("ionlog_by_id_" + std::to_string(::getpid()));
    fs::create_directories(folder_ / "by-id");
    for (const char* device : {"ttyUSB0", "ttyUSB1"}) std::ofstream(folder_ / device).put('x');
    // The target is relative to the by-id folder, so ../ttyUSB1 leads to folder_/ttyUSB1.
    fs::create_symlink("../ttyUSB1", folder_ / "by-id" / "usb-FTDI_FT232R_A1-if00-port0");
    fs::create_symlink("../ttyUSB0", folder_ / "by-id" / "usb-Prolific_PL2303-if00-port0");
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(StablePortLinkTest, Cases) {
  const fs::path links = folder_ / "by-id";
  EXPECT_EQ(StablePortLink((folder_ / "ttyUSB1").string(), links),
            (links / "usb-FTDI_FT232R_A1-if00-port0").string());
  EXPECT_EQ(StablePortLink((folder_ / "ttyUSB0").string(), links),
            (links / "usb-Prolific_PL2303-if00-port0").string());
  // Already the stable name, no link to it, no such device, no links folder.
  EXPECT_EQ(StablePortLink((links / "usb-FTDI_FT232R_A1-if00-port0").string(), links), "");
  std::ofstream(folder_ / "ttyS0").put('x');
  EXPECT_EQ(StablePortLink((folder_ / "ttyS0").string(), links), "");
  EXPECT_EQ(StablePortLink((folder_ / "ttyUSB7").string(), links), "");
  // ttyUSB0 has a link in the real folder, so only the links folder differs here.
  EXPECT_EQ(StablePortLink((folder_ / "ttyUSB0").string(), folder_ / "none"), "");
}

}  // namespace
}  // namespace ionlog
