// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as it comes up: its controls, menus, status bar and
// progress bar, and the order of the ports with the virtual ones last.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "device/virtual_port.h"
#include "testlib_app.h"

namespace ionlog {
namespace {

using test::PromptLog;
using test::TempDir;

// Builds a main window for a test and compares what it finds there with literal captions,
// positions, shortcuts and colours. Widgets and actions are looked up by object name, so those
// names are part of what the tests hold fixed. Messages and hints the window gives are read back
// from the prompt log that was passed in with its options. The fixture's tests start from a new
// folder, log and form, so none depends on another's changes. The port order test builds its own
// form, because its port list has to be in the options before construction.
class MainFormTest : public ::testing::Test {
 protected:
  MainFormTest() : form_(test::TestOptions(folder_, log_)) {}

  // Separators come back as "-", so a comparison also fixes where they stand, and the "&" of an
  // access key stays in the text. The menu name must exist: findChild gives null for an unknown
  // one, and it is dereferenced at once.
  QStringList ItemCaptions(const char* menu) {
    QStringList captions;
    for (QAction* item : form_.findChild<QMenu*>(menu)->actions()) {
      captions << (item->isSeparator() ? QString("-") : item->text());
    }
    return captions;
  }

  // The form is initialised from the folder and the log, so it must stay declared after them:
  // members are constructed in this order and destroyed in reverse.
  TempDir folder_;
  PromptLog log_;
  TMainForm form_;
};

TEST_F(MainFormTest, ControlsHaveTheirCaptionsPlacesAndSizes) {
  struct Control {
    const char* name;
    const char* caption;
    int left, top, width;
  };
  const Control buttons[] = {
      {"StartButton", "Пуск", 16, 8, 70},
      {"StopButton", "Стоп", 96, 8, 70},
      {"DevModeButton", "Режим/ Размерность/ Канал", 208, 8, 214},
      {"GetNoteButton", "Блокнот", 16, 40, 70},
      {"ClearNoteButton", "Очистить блокнот", 96, 40, 100},
      {"ClearGridButton", "Очистить", 208, 40, 70},
      {"CopyGridButton", "Копировать", 280, 40, 70},
      {"SaveGridButton", "Сохранить", 352, 40, 70},
  };
  for (const Control& c : buttons) {
    SCOPED_TRACE(c.name);
    auto* button = form_.findChild<QPushButton*>(c.name);
    // ASSERT rather than EXPECT, since the lines below dereference the pointer.
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), c.caption);
    // The height is the same 25 for the whole table; StartButton, for instance, must be at
    // QRect(16, 8, 70, 25).
    EXPECT_EQ(button->geometry(), QRect(c.left, c.top, c.width, 25));
  }
  EXPECT_EQ(form_.findChild<QLabel*>("PortLabel")->text(), "Порт");
  EXPECT_EQ(form_.findChild<QLabel*>("PortLabel")->pos(), QPoint(440, 14));
  EXPECT_EQ(form_.findChild<QLabel*>("IntervalLabel")->text(), "Интервал");
  EXPECT_EQ(form_.findChild<QLabel*>("IntervalLabel")->pos(), QPoint(440, 46));
  EXPECT_EQ(form_.findChild<QWidget*>("PortComboBox")->geometry().topLeft(), QPoint(496, 8));
  EXPECT_EQ(form_.findChild<QWidget*>("PortComboBox")->width(), 83);
  EXPECT_EQ(form_.findChild<QWidget*>("IntervalSpinEdit")->geometry().topLeft(), QPoint(496, 40));
  EXPECT_EQ(form_.findChild<QWidget*>("IntervalSpinEdit")->width(), 56);
  EXPECT_EQ(form_.findChild<QWidget*>("PanelStatus")->geometry(), QRect(176, 11, 20, 20));
  EXPECT_EQ(form_.findChild<QWidget*>("TopPanel")->height(), 72);

  EXPECT_EQ(form_.windowTitle(), "Сбор данных");
  EXPECT_EQ(form_.geometry().size(), QSize(1072, 595));
  EXPECT_FALSE(form_.Timer1().isActive());
  EXPECT_EQ(form_.Timer1().interval(), 3000);
}

TEST_F(MainFormTest, TheExchangeIndicatorIsButtonFaceUntilAReplyIsAwaited) {
  auto* panel = form_.findChild<QWidget*>("PanelStatus");
  // Compared with the form's own palette instead of a fixed colour, so the test holds under
  // whatever palette is in use.
  EXPECT_EQ(panel->palette().color(QPalette::Window), form_.palette().color(QPalette::Button));
}

TEST_F(MainFormTest, TheExchangeIndicatorHasABorderAndALoweredBevelThreePixelsWide) {
  auto* panel = form_.findChild<QWidget*>("PanelStatus");
  QPalette red = panel->palette();
  // Red sets the border and the inside apart from the Dark and Light shades of the bevel.
  red.setColor(QPalette::Window, Qt::red);  // as while a reply is awaited
  panel->setPalette(red);
  const QImage image = panel->grab().toImage();
  // The pixel reads below go up to index 19, so a picture of another size must end the test here.
  ASSERT_EQ(image.size(), QSize(20, 20));
  const QRgb shadow = red.color(QPalette::Dark).rgb();
  const QRgb light = red.color(QPalette::Light).rgb();
  // Along the diagonal: border, three pixels of bevel, the colour inside.
  struct Pixel {
    // Position on both axes. The 20 pixels divide into 1 border, 3 shadow (1 to 3), 12 inside (4
    // to 15), 3 light (16 to 18) and 1 border.
    int at;
    QRgb colour;
  } const diagonal[] = {{0, qRgb(255, 0, 0)},  {1, shadow},          {2, shadow},
                        {3, shadow},           {4, qRgb(255, 0, 0)}, {10, qRgb(255, 0, 0)},
                        {15, qRgb(255, 0, 0)}, {16, light},          {17, light},
                        {18, light},           {19, qRgb(255, 0, 0)}};
  for (const Pixel& p : diagonal) {
    EXPECT_EQ(image.pixel(p.at, p.at), p.colour) << "pixel " << p.at;
  }
  // The diagonal crosses the bevel only in two corners, so the middle of the four sides is probed
  // separately.
  EXPECT_EQ(image.pixel(10, 2), shadow) << "the top edge is in shadow";
  EXPECT_EQ(image.pixel(2, 10), shadow) << "so is the left";
  EXPECT_EQ(image.pixel(10, 17), light) << "the bottom edge is lit";
  EXPECT_EQ(image.pixel(17, 10), light) << "so is the right";
}

TEST_F(MainFormTest, MenusHaveTheirItemsAccessKeysAndShortcuts) {
  QStringList titles;
  for (QAction* title : form_.menuBar()->actions()) titles << title->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&Ports...", "&Mode", "&View", "P&ublish", "&Records", "&Help"}));
  EXPECT_EQ(ItemCaptions("MFile"),
            (QStringList{"&New", "-", "&Open", "&Save as ...", "&Close", "-", "&Quit"}));
  // The expected list ends at the separator, so a port item already present at this stage fails
  // the test.
  EXPECT_EQ(ItemCaptions("MPorts"), (QStringList{"&Refresh", "-"}));
  EXPECT_EQ(form_.findChild<QAction*>("MIOpen")->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_EQ(form_.findChild<QAction*>("MIQuit")->shortcut(), QKeySequence("Ctrl+Q"));
  EXPECT_EQ(ItemCaptions("MView"), (QStringList{"&Plot", "Журнал изменений"}));
  EXPECT_EQ(form_.findChild<QAction*>("MIPlot")->shortcut(), QKeySequence("Ctrl+G"));
  EXPECT_EQ(form_.findChild<QAction*>("MIJournal")->shortcut(), QKeySequence("Ctrl+J"));
  EXPECT_EQ(ItemCaptions("MRecords"),
            (QStringList{"Образец в пояснения новых строк", "Спрашивать причину изменений"}));
  EXPECT_EQ(ItemCaptions("MPublish"), (QStringList{"&Settings..."}));
  // Without a submenu the title itself is triggered when chosen, which lets it work like a button.
  EXPECT_EQ(form_.findChild<QAction*>("MMode")->menu(), nullptr) << "a title without items";
  EXPECT_EQ(ItemCaptions("MHelp"), (QStringList{"О программе"}));
}

TEST_F(MainFormTest, AboutShowsTheVersionTheLicenceAndTheAddress) {
  form_.findChild<QAction*>("MIAbout")->trigger();
  ASSERT_EQ(log_.informed.size(), 1u);
  const QString& about = log_.informed.front();
  // The newline closes the version: if it were 1.2, a text starting with "ionlog 1.20" would not
  // pass.
  EXPECT_TRUE(about.startsWith(QString("ionlog ") + IONLOG_VERSION + "\n")) << about.toStdString();
  EXPECT_TRUE(about.contains("GPL-3.0-or-later")) << about.toStdString();
  EXPECT_TRUE(about.contains(IONLOG_CONTACT)) << about.toStdString();
}

TEST_F(MainFormTest, TheStatusBarHasThreePanelsAndAHiddenProgressBar) {
  auto* bar = form_.findChild<QStatusBar*>("StatusBar1");
  EXPECT_EQ(bar->height(), 23);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(form_.findChild<QLabel*>(QString("StatusPanel%1").arg(i))->width(), 80);
  }
  EXPECT_EQ(form_.findChild<QLabel*>("StatusPanel0")->text(), "Status:");
  EXPECT_EQ(form_.findChild<QLabel*>("StatusPanel1")->text(), "");

  QProgressBar& progress = form_.StatusProgressBar();
  EXPECT_EQ(progress.parentWidget(), bar);
  EXPECT_FALSE(progress.isVisible());
  EXPECT_EQ(progress.maximum(), 512);
  EXPECT_EQ(progress.value(), 0);
  EXPECT_EQ(progress.x(), 0) << "before the status bar is first resized";

  // Shown first, because Qt holds back resize events for a hidden widget until it is shown.
  form_.show();
  form_.resize(900, 500);
  // One pixel stays free at the left and right and two at the bottom: a bar 23 high gives a
  // progress bar 21 high.
  EXPECT_EQ(progress.geometry(), QRect(1, 0, bar->width() - 2, bar->height() - 2));
}

// Panel 1 shows the link's state whole, however long, with a tooltip; a port
// where nothing has answered since Start points the new user to DEMO, and the
// hint box says so once.
TEST_F(MainFormTest, TheLinkStateShowsWholeAndAPortWithoutAnswerPointsToDemo) {
  form_.show();
  auto* panel = form_.findChild<QLabel*>("StatusPanel1");
  auto* ports = form_.findChild<QComboBox*>("PortComboBox");
  // setCurrentText on a list that is not editable selects only an existing item, so both names
  // must be in it before the loop.
  ports->addItems({"ttyS0", "DEMO"});
  // The rows run in order on one form and the hint count is cumulative. The first row raises it to
  // 1; the second repeats the long text but adds no hint. A status with a time, or DEMO as the
  // port, leaves the text as given.
  struct Case {
    const char* port;
    const char* status;
    QString shown;
    std::size_t hints;  // given so far
  } const cases[] = {
      {"ttyS0", "no answer", "no answer — прибора нет? Выберите порт DEMO", 1},
      {"ttyS0", "no answer", "no answer — прибора нет? Выберите порт DEMO", 1},
      {"ttyS0", "no answer since 14:18:21", "no answer since 14:18:21", 1},
      {"DEMO", "no answer", "no answer", 1},
      {"ttyS0", "port lost", "port lost", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    ports->setCurrentText(c.port);
    form_.ShowStatus(c.status);
    EXPECT_EQ(panel->text(), c.shown);
    EXPECT_EQ(panel->toolTip(), c.shown);
    EXPECT_GE(panel->width(), 80);
    // contentsRect leaves out frame and margins, so this compares the room really left for text
    // with the text's width in the panel's font.
    EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(c.shown));
    EXPECT_EQ(log_.hints.size(), c.hints);
  }
  EXPECT_TRUE(log_.hints.front().contains("ttyS0"));
  EXPECT_TRUE(log_.hints.front().contains("DEMO"));
}

TEST_F(MainFormTest, StopWhileIdleOnlyDisablesTheTimer) {
  // Started by hand, not through the Start button, so the timer runs while there is no worker.
  form_.Timer1().start();
  form_.StopButtonClick();
  // Calling the handler directly spares the 3000 ms wait and shows that a tick after Stop does not
  // turn the timer on again.
  form_.Timer1Timer();  // no worker: nothing to resume
  EXPECT_FALSE(form_.Timer1().isActive());
  EXPECT_FALSE(form_.CurrentWorker());
  EXPECT_TRUE(form_.findChild<QWidget*>("StartButton")->isEnabled());
}

TEST(PortOrderTest, VirtualPortsFollowTheSystemsPorts) {
  TempDir folder;
  PromptLog log;
  RegisterVirtualPort("DEMO", [] { return std::unique_ptr<SerialPort>(); });  // only listed
  MainFormOptions options = test::TestOptions(folder, log);
  // A fixed list replaces the machine's own ports, in an order that differs from the expected one.
  options.ports = {[] { return std::vector<std::string>{"ttyUSB0", "ttyS0", "ttyACM0"}; }};
  TMainForm form(options);
  form.show();
  auto* combo = form.findChild<QComboBox*>("PortComboBox");
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  // Neither the given order nor the alphabet yields this: ttyUSB0 was given first, and by alphabet
  // DEMO would lead and ttyACM0 would precede ttyS0.
  EXPECT_EQ(items, (QStringList{"ttyS0", "ttyACM0", "ttyUSB0", "DEMO"}));
}

}  // namespace
}  // namespace ionlog
