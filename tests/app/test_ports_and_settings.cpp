// SPDX-License-Identifier: GPL-3.0-or-later
// The port list of the selector and the Ports menu, and INI.ini as the window
// restores and saves it.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QMenu>
#include <QScreen>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "device/port_discovery.h"
#include "testlib_app.h"

namespace ionlog {
namespace {

using test::PromptLog;
using test::TempDir;

// One screen on which the window's design bounds fit whole.
const bool kOfficeScreen = test::UseOffscreenScreen(1600, 1000);

QStringList Items(const QComboBox& combo) {
  QStringList items;
  for (int i = 0; i < combo.count(); ++i) items << combo.itemText(i);
  return items;
}

// Each test builds its windows as locals, so they are destroyed before the fixture's folder and
// prompt log. The helpers find widgets by object name, so renaming PortComboBox, MPorts,
// MIRefreshP or PortItems97 in the form breaks the tests here.
class PortsAndSettingsTest : public ::testing::Test {
 protected:
  MainFormOptions Options(std::vector<std::string> ports) {
    MainFormOptions options = test::TestOptions(folder_, log_);
    // The lambda holds its own copy of the list, so a refresh finds the same ports as the start
    // did. The two length limits go along with it, and names outside them are dropped.
    options.ports = {[ports] { return ports; }, kRegistryNameMinLength, kRegistryNameMaxLength};
    return options;
  }
  static QComboBox& Combo(TMainForm& form) { return *form.findChild<QComboBox*>("PortComboBox"); }
  static QStringList MenuPorts(TMainForm& form) {
    QStringList names;
    for (QAction* item : form.findChild<QMenu*>("MPorts")->actions()) {
      // The menu holds more than ports: separators and the refresh entry are skipped, so the
      // result compares directly with the selector's items.
      if (!item->isSeparator() && item->objectName() != "MIRefreshP") names << item->text();
    }
    return names;
  }
  static QString CheckedPort(TMainForm& form) {
    QAction* checked = form.findChild<QActionGroup*>("PortItems97")->checkedAction();
    // No checked action yields an empty string, which is how the tests see that no port is
    // selected.
    return checked != nullptr ? checked->text() : QString();
  }
  std::string IniText() const {
    // Binary mode keeps each CR LF as it is on disk, since the tests compare line ends too.
    std::ifstream in(folder_.File("INI.ini"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteIni(const std::string& text) const {
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // window reads it.
    std::ofstream(folder_.File("INI.ini"), std::ios::binary) << text;
  }

  TempDir folder_;
  PromptLog log_;
};

TEST_F(PortsAndSettingsTest, PortsAreListedInNaturalOrderInTheSelectorAndTheMenu) {
  // Plain text order would give COM1, COM10, COM2. The length limits drop CO (2 characters) and
  // COM100 (6), while names of 4 and 5 characters stay.
  TMainForm form(Options({"COM10", "COM2", "COM1", "COM100", "CO"}));
  form.show();
  const QStringList expected{"COM1", "COM2", "COM10"};
  EXPECT_EQ(Items(Combo(form)), expected);
  EXPECT_EQ(MenuPorts(form), expected);
  EXPECT_EQ(Combo(form).currentText(), "COM1") << "the default ComPort is listed";
  EXPECT_EQ(CheckedPort(form), "COM1");
}

TEST_F(PortsAndSettingsTest, SelectorAndMenuFollowEachOther) {
  TMainForm form(Options({"COM1", "COM2", "COM3"}));
  form.show();
  Combo(form).setCurrentIndex(2);
  // Setting the index from code opens no popup, so the handler that passes the choice on to the
  // menu is called by hand. Index 2 is the third port, COM3.
  form.PortComboBoxCloseUp();
  EXPECT_EQ(CheckedPort(form), "COM3");

  // A group lists its actions in the order they were added, so at(1) is COM2.
  QAction* com2 = form.findChild<QActionGroup*>("PortItems97")->actions().at(1);
  com2->trigger();
  EXPECT_EQ(Combo(form).currentText(), "COM2");
  EXPECT_EQ(CheckedPort(form), "COM2");

  // The port list has not changed and COM2 is still there, yet the refresh goes back to the first
  // port instead of keeping the selection.
  form.MIRefreshPClick();
  EXPECT_EQ(Combo(form).currentText(), "COM1") << "refresh selects the first port";
  EXPECT_EQ(CheckedPort(form), "COM1");
}

TEST_F(PortsAndSettingsTest, NoPortsLeavesTheSelectorEmpty) {
  TMainForm form(Options({}));
  form.show();
  EXPECT_EQ(Combo(form).count(), 0);
  EXPECT_EQ(Combo(form).currentText(), "");
  EXPECT_EQ(MenuPorts(form), QStringList());
  // A refresh that finds nothing must cope with having no first port to select.
  form.MIRefreshPClick();
  EXPECT_EQ(CheckedPort(form), "");
}

TEST_F(PortsAndSettingsTest, AFirstRunShowsABlankCaptionAndItsCloseWritesTheSixKeys) {
  {
    TMainForm form(Options({"COM1", "COM4"}));
    form.show();
    EXPECT_EQ(form.windowTitle(), " ");
    // Showing the window must not create the file; only the close below does.
    EXPECT_FALSE(std::filesystem::exists(folder_.File("INI.ini")));
    form.findChild<QAction*>("MIQuit")->trigger();
    EXPECT_FALSE(form.isVisible());
  }
  // The window was not moved, so these are its starting bounds. They fit the 1600 x 1000 screen
  // (110 + 1072 = 1182 across, 145 + 595 = 740 down), so no correction for the screen changes
  // them.
  EXPECT_EQ(IniText(),
            "[Main]\r\nMainForm_Height=595\r\nMainForm_Left=110\r\nMainForm_Top=145\r\n"
            "MainForm_Width=1072\r\nComPort=COM1\r\nDB=\r\n");
  {
    TMainForm form(Options({"COM1", "COM4"}));
    form.show();
    Combo(form).setCurrentIndex(1);
    form.close();  // the window's own close control saves as Quit does
  }
  // The leading line end makes the match start at a whole key line.
  EXPECT_NE(IniText().find("\r\nComPort=COM4\r\nDB=\r\n"), std::string::npos);
  // COM4 can only come from the file here, because the default and the first listed port are both
  // COM1.
  TMainForm again(Options({"COM1", "COM4"}));
  again.show();
  EXPECT_EQ(Combo(again).currentText(), "COM4");
  EXPECT_EQ(CheckedPort(again), "COM4");
}

TEST_F(PortsAndSettingsTest, StoredBoundsApplyAndLettersReadAsZero) {
  // MainForm_Top and DB are left out on purpose, and Left holds letters. The comment, the blank
  // line and the second section are there to be found again after the save.
  WriteIni(
      "[Main]\r\nMainForm_Height=400\r\nMainForm_Width=700\r\nMainForm_Left=abc\r\n"
      "ComPort=COM9\r\n; keep\r\n\r\n[Other]\r\nx=1\r\n");
  TMainForm form(Options({"COM2", "COM3"}));
  form.show();
  EXPECT_EQ(form.width(), 700);
  EXPECT_EQ(form.height(), 400);
  // Left 0, moved right by the frame so that the window shows whole.
  EXPECT_EQ(form.geometry().x(), form.geometry().x() - form.frameGeometry().x());
  EXPECT_EQ(Combo(form).currentText(), "COM2") << "an unlisted ComPort selects the first";
  form.close();
  const std::string text = IniText();
  // The fallback is saved as well: COM9 is gone from the file after this close. The line keeps its
  // place, with its comment right below it.
  EXPECT_NE(text.find("ComPort=COM2\r\n; keep\r\n"), std::string::npos) << text;
  // Keys added to [Main] must go above the blank line, not between it and [Other].
  EXPECT_NE(text.find("\r\n\r\n[Other]\r\nx=1\r\n"), std::string::npos) << text;
}

TEST_F(PortsAndSettingsTest, RestartsLeaveTheWindowWhereItWasInsideItsFrame) {
  // The keys stand in the order the program writes them, so an unchanged window must give back
  // exactly this text.
  const std::string stored =
      "[Main]\r\nMainForm_Height=400\r\nMainForm_Left=7\r\nMainForm_Top=61\r\n"
      "MainForm_Width=700\r\nComPort=COM1\r\nDB=\r\n";
  WriteIni(stored);
  // Mixing up the frame's corner with the inner one would shift the window a little at each start.
  // Three rounds on the same file let such a drift show.
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(start);
    TMainForm form(Options({"COM1"}));
    form.show();
    // The platform puts a frame around the window: the settings keep what is inside it.
    ASSERT_NE(form.frameGeometry().topLeft(), form.geometry().topLeft());
    EXPECT_EQ(form.geometry(), QRect(7, 61, 700, 400));
    form.close();
    EXPECT_EQ(IniText(), stored);
  }
  TMainForm form(Options({"COM1"}));
  form.show();
  // setGeometry sets the area inside the frame, so the same four numbers are expected in the file
  // without any frame offset.
  form.setGeometry(30, 40, 500, 300);  // moved and resized by the operator
  form.close();
  EXPECT_NE(IniText().find("Height=300\r\nMainForm_Left=30\r\nMainForm_Top=40\r\n"
                           "MainForm_Width=500\r\n"),
            std::string::npos);
}

TEST_F(PortsAndSettingsTest, AWindowStoredOffEveryScreenComesBackOntoOne) {
  // Left 9000 lies far to the right of the 1600 wide screen and Top -5000 far above it, so both
  // coordinates need correcting while the size can stay.
  WriteIni(
      "[Main]\r\nMainForm_Height=300\r\nMainForm_Left=9000\r\nMainForm_Top=-5000\r\n"
      "MainForm_Width=400\r\n");
  TMainForm form(Options({"COM1"}));
  form.show();
  const QRect screen = form.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(form.geometry())) << "it fits, so it is wholly on the screen";
  EXPECT_EQ(form.size(), QSize(400, 300));
  form.close();
  // A closed window still knows its geometry. The expected text is built from it because the
  // corrected position depends on the platform's frame.
  const QRect placed = form.geometry();
  EXPECT_NE(IniText().find("MainForm_Left=" + std::to_string(placed.x()) +
                           "\r\nMainForm_Top=" + std::to_string(placed.y()) + "\r\n"),
            std::string::npos)
      << IniText();
}

// The window is destroyed without having been shown or closed, so no bounds were restored that
// would be worth saving.
TEST_F(PortsAndSettingsTest, AWindowNeverShownWritesNothing) {
  { TMainForm form(Options({"COM1"})); }
  EXPECT_FALSE(std::filesystem::exists(folder_.File("INI.ini")));
}

}  // namespace
}  // namespace ionlog
