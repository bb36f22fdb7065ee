// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog's contents built from a settings reply.
#include <gtest/gtest.h>

#include <initializer_list>

#include "device/settings_dialog_contents.h"

namespace ionlog {
namespace {

// Builds settings replies by hand and checks the lists, selected indexes and texts that
// FillSettingsDialog derives from them. MakeReply leaves the CRC bytes zero, since
// FillSettingsDialog is handed the reply directly, and some tests patch further bytes before the
// call. The mode list follows the codes in the reply, while the unit list is the group that the
// current unit belongs to.
#define MACRON "\xCB\x89"

// serial 1234, channel, unit, current position, then the mode codes.
SettingsReply MakeReply(int channel, int unit, int position, std::initializer_list<int> modes) {
  SettingsReply reply{};
  reply[0] = 0x40;
  reply[3] = 0xD2;
  reply[4] = 0x04;
  reply[5] = channel;
  reply[6] = unit;
  reply[7] = position;
  // The count follows from the list given. The test with 48 modes passes an empty list and sets
  // this byte itself.
  reply[8] = static_cast<std::uint8_t>(modes.size());
  std::size_t k = 9;
  for (int mode : modes) reply[k++] = mode;
  return reply;
}

TEST(FillSettingsDialog, ModeTextsCarryTheCodeAlignedAndTheIon) {
  const SettingsDialogContents contents = FillSettingsDialog(MakeReply(2, 9, 1, {7, 18, 44}));
  ASSERT_EQ(contents.modes.size(), 3u);
  // A code of one digit gets one more space on each side than a code of two: three before and six
  // after, against two and five.
  EXPECT_EQ(contents.modes[0].text, " N   7      NO\xE2\x82\x83" MACRON);
  EXPECT_EQ(contents.modes[0].value, 7);
  EXPECT_EQ(contents.modes[1].text, " N  18     K\xE2\x81\xBA");
  EXPECT_EQ(contents.modes[1].value, 18);
  EXPECT_EQ(contents.modes[2].value, 44);
  // The position in the reply counts from zero, so 1 selects the second mode, 18.
  EXPECT_EQ(contents.mode_index, 1);
  EXPECT_EQ(contents.mode_text, contents.modes[1].text);
  EXPECT_EQ(contents.chan_text, "2");
  EXPECT_EQ(contents.label_text,
            "\xD0\x97\xD0\xB0\xD0\xB2\xD0\xBE\xD0\xB4\xD1\x81\xD0\xBA\xD0\xBE\xD0\xB9 "
            "\xD0\xBD\xD0\xBE\xD0\xBC\xD0\xB5\xD1\x80 "
            "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB1\xD0\xBE\xD1\x80\xD0\xB0  - 1234");
}

TEST(FillSettingsDialog, UserModesTakeTheirIonsFromTheReply) {
  SettingsReply reply = MakeReply(1, 1, 0, {45, 46, 47, 48, 49});
  // The ion of user mode m is at byte m + 12, for modes 45 to 48.
  reply[57] = 18;  // mode 45: K+
  reply[58] = 37;  // mode 46: Br
  reply[59] = 60;  // mode 47: no such ion
  reply[60] = 1;   // mode 48: H+
  const SettingsDialogContents contents = FillSettingsDialog(reply);
  ASSERT_EQ(contents.modes.size(), 5u);
  EXPECT_EQ(contents.modes[0].text, " N  45     K\xE2\x81\xBA");
  EXPECT_EQ(contents.modes[1].text, " N  46     Br" MACRON MACRON);
  EXPECT_EQ(contents.modes[2].text, " N  47     ");
  EXPECT_EQ(contents.modes[3].text, " N  48     H\xE2\x81\xBA");
  // Mode 49 takes no ion from the reply: byte 61 is zero here, and the name for code 0 would have
  // added one more space.
  EXPECT_EQ(contents.modes[4].text, " N  49     ");
}

TEST(FillSettingsDialog, UnitListIsTheCurrentUnitsGroup) {
  struct UnitCase {
    int unit;
    std::vector<int> codes;
    int index;
    const char* text;
  };
  // The index is the unit's place in its group, so 11 is at 2 in 9 to 14. A unit without a group
  // gives an empty list and index -1 but keeps whatever name it has. Units 2 and 3 share a text
  // yet have separate lists, so the code decides and not the name.
  const UnitCase cases[] = {
      {3, {3}, 0, "\xD0\xBC\xD0\x92"},
      {0, {}, -1, " "},
      {11, {9, 10, 11, 12, 13, 14}, 2, "\xD0\xBC\xD0\xB3/\xD0\xB4\xD0\xBC\xC2\xB3"},
      {2, {1, 2}, 1, "\xD0\xBC\xD0\x92"},
      {30, {}, -1, ""},
  };
  for (const UnitCase& c : cases) {
    SCOPED_TRACE(c.unit);
    const SettingsDialogContents contents = FillSettingsDialog(MakeReply(1, c.unit, 0, {1}));
    std::vector<int> codes;
    for (const UnitItem& item : contents.units) {
      codes.push_back(item.code);
      EXPECT_FALSE(item.text.empty());
    }
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(contents.unit_index, c.index);
    EXPECT_EQ(contents.unit_text, c.text);
  }
  const SettingsDialogContents three = FillSettingsDialog(MakeReply(1, 3, 0, {1}));
  EXPECT_EQ(three.units[0].text, "\xD0\xBC\xD0\x92");
}

TEST(FillSettingsDialog, AFullListOf48Modes) {
  SettingsReply reply = MakeReply(5, 16, 47, {});
  reply[8] = 48;
  // Mode k is at byte 8 + k, so the last one, 48, fills byte 56 and has index 47.
  for (int k = 1; k <= 48; ++k) reply[8 + k] = k;
  const SettingsDialogContents contents = FillSettingsDialog(reply);
  ASSERT_EQ(contents.modes.size(), 48u);
  EXPECT_EQ(contents.modes[47].value, 48);
  EXPECT_EQ(contents.mode_index, 47);
  EXPECT_EQ(contents.chan_text, "5");
}

}  // namespace
}  // namespace ionlog
