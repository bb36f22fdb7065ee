// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_form.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <initializer_list>

#include "app/bevel_panel.h"
#include "app/interval_spin_edit.h"
#include "app/mode_form.h"
#include "app/placed_label.h"
#include "app/popup_combo_box.h"
#include "app/qt_worker_host.h"
#include "app/settings_location.h"
#include "app/top_panel.h"
#include "device/device_operations.h"
#include "device/ion_rs_thread.h"
#include "device/link_health.h"
#include "device/port_discovery.h"
#include "device/sim/demo_port.h"
#include "export/grid_column.h"
#include "platform/file_system.h"
#include "records/table_journal.h"
#include "storage/measurement_table.h"
#include "view/grid_model.h"
#include "view/grid_view.h"

namespace ionlog {
namespace {

constexpr int kPanelHeight = 72;
constexpr int kNarrowPanelHeight = 104;  // a third row of controls
constexpr int kButtonHeight = 25;
constexpr int kStatusBarHeight = 23;
constexpr int kStatusPanelWidth = 80;
constexpr int kProgressMaximum = 512;

// Fills what the caller left empty with the Qt dialogs.
Prompts CompletePrompts(Prompts prompts) {
  const Prompts qt = DefaultPrompts();
  if (!prompts.inform) prompts.inform = qt.inform;
  if (!prompts.hint) prompts.hint = qt.hint;
  if (!prompts.show_error) prompts.show_error = qt.show_error;
  if (!prompts.confirm) prompts.confirm = qt.confirm;
  if (!prompts.open_file_name) prompts.open_file_name = qt.open_file_name;
  if (!prompts.ask_reason) prompts.ask_reason = qt.ask_reason;
  if (!prompts.exec_dialog) prompts.exec_dialog = qt.exec_dialog;
  if (!prompts.ask_password) prompts.ask_password = qt.ask_password;
  return prompts;
}

MainFormOptions CompleteOptions(MainFormOptions options) {
  options.prompts = CompletePrompts(std::move(options.prompts));
  if (!options.ports.names) options.ports = {DiscoverPorts};
  if (!options.save_dialog) options.save_dialog = ShowSaveFileDialog;
  if (options.program_folder.empty()) {
    options.program_folder = QCoreApplication::applicationDirPath().toStdString();
  }
  if (options.ini_path.empty()) options.ini_path = SettingsFilePath(".", UserSettingsFolder());
  if (!options.end_application) options.end_application = [] { QCoreApplication::exit(0); };
  return options;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int left,
                        int top, int width) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setGeometry(left, top, width, kButtonHeight);
  // A caption wider than its button is narrowed rather than cut.
  const int room = width - 8;
  const int needed = button->fontMetrics().horizontalAdvance(caption);
  if (needed > room) {
    QFont narrow = button->font();
    narrow.setStretch(std::max(50, room * 100 / needed));
    button->setFont(narrow);
  }
  return button;
}

QAction* MakeItem(QMenu* menu, const char* name, const QString& caption,
                  const QKeySequence& shortcut = {}) {
  QAction* item = menu->addAction(caption);
  item->setObjectName(name);
  item->setShortcut(shortcut);
  return item;
}

// A menu and every item in it, so that no item can be chosen by its shortcut
// key while the menu is disabled.
void SetMenuEnabled(QMenu* menu, bool enabled) {
  menu->menuAction()->setEnabled(enabled);
  for (QAction* item : menu->actions()) item->setEnabled(enabled);
}

}  // namespace

TMainForm::TMainForm(MainFormOptions options, QWidget* parent)
    : QMainWindow(parent),
      options_(CompleteOptions(std::move(options))),
      ini_prop_storage1_(options_.ini_path),
      target_dbf_(std::make_unique<MeasurementTable>()),
      journal_(std::make_unique<TableJournal>(*target_dbf_, "ionlog")),
      worker_host_(std::make_unique<QtWorkerHost>(static_cast<WorkerHost&>(*this), *this)) {
  setObjectName("MainForm");
  title_ = kCaption;
  setWindowTitle(kCaption);
  // The captions were laid out for an 8-point Tahoma; a font of that size keeps
  // them inside their buttons.
  QFont font;
  font.setFamilies({"Tahoma", "DejaVu Sans"});
  font.setPixelSize(11);
  setFont(font);
  // The window's own area, as the settings keep it.
  setGeometry(110, 145, 1072, 595);

  timer1_.setObjectName("Timer1");
  timer1_.setInterval(3000);
  // A precise timer never fires early, so no poll comes before a full interval.
  timer1_.setTimerType(Qt::PreciseTimer);
  connect(&timer1_, &QTimer::timeout, this, &TMainForm::Timer1Timer);

  BuildMenus();
  auto* client = new QWidget(this);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildPanel();
  layout->addWidget(top_panel_);
  ion_datasource_ = new GridModel(*target_dbf_, DefaultGridColumns(), this);
  ion_datasource_->setObjectName("IonDatasource");
  grid_ = new GridView(*ion_datasource_, client);
  grid_->setObjectName("IonRxDBGrid");
  grid_->SetPrompts({options_.prompts.confirm, options_.prompts.show_error});
  // A row's own history from its context menu.
  grid_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const int row = grid_->indexAt(at).row();
    if (row < 0) return;
    QMenu menu(grid_);
    menu.addAction("История строки", this, [this, row] { RowHistoryExecute(row); });
    menu.exec(grid_->viewport()->mapToGlobal(at));
  });
  layout->addWidget(grid_, 1);
  // A Clear can be undone until the next row or file change.
  connect(ion_datasource_, &QAbstractItemModel::rowsInserted, this, [this] { ShowClearUndo({}, 0); });
  connect(ion_datasource_, &QAbstractItemModel::modelReset, this, [this] { ShowClearUndo({}, 0); });
  setCentralWidget(client);
  BuildStatusBar();
  FormCreate();
  mode_form_ =
      new TModeForm([this](DeviceCommand command,
                           std::uint8_t parameter) { StartSetCommand(command, parameter); },
                    this);
}

TMainForm::~TMainForm() {
  // Normally the close waited for the workers; after an end of the program
  // without a close they are stopped here, and the GUI thread keeps serving
  // their last requests until they are gone.
  if (WorkersAlive()) {
    timer1_.stop();
    for (const auto& [id, worker] : workers_) worker->Stop();
    mode_form_->close();
    QEventLoop loop;
    QTimer check;
    connect(&check, &QTimer::timeout, &loop, [&] {
      if (!WorkersAlive()) loop.quit();
    });
    check.start(10);
    loop.exec();
  }
  // Children that signal while they are destroyed must not reach the handlers
  // of a window that is no longer whole.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
  // The grid model is detached before the table it observes goes away.
  delete grid_;
  delete ion_datasource_;
}

void TMainForm::BuildPanel() {
  top_panel_ = new TopPanel(kPanelHeight, kNarrowPanelHeight, this);
  top_panel_->setObjectName("TopPanel");
  top_panel_->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  QWidget* p = top_panel_;

  start_button_ = MakeButton(p, "StartButton", "Пуск", 16, 8, 70);
  stop_button_ = MakeButton(p, "StopButton", "Стоп", 96, 8, 70);
  panel_status_ = new BevelPanel(p);
  panel_status_->setObjectName("PanelStatus");
  panel_status_->setGeometry(176, 11, 20, 20);
  SetActivityRed(false);
  dev_mode_button_ = MakeButton(p, "DevModeButton", "Режим/ Размерность/ Канал", 208, 8, 214);
  QLabel* port_label = MakeLabel(p, "PortLabel", "Порт", 440, 14);
  port_combo_box_ = new PopupComboBox(p);
  port_combo_box_->setObjectName("PortComboBox");
  port_combo_box_->setGeometry(496, 8, 83, kButtonHeight);

  get_note_button_ = MakeButton(p, "GetNoteButton", "Блокнот", 16, 40, 70);
  clear_note_button_ = MakeButton(p, "ClearNoteButton", "Очистить блокнот", 96, 40, 100);
  clear_grid_button_ = MakeButton(p, "ClearGridButton", "Очистить", 208, 40, 70);
  copy_grid_button_ = MakeButton(p, "CopyGridButton", "Копировать", 280, 40, 70);
  save_grid_button_ = MakeButton(p, "SaveGridButton", "Сохранить", 352, 40, 70);
  QLabel* interval_label = MakeLabel(p, "IntervalLabel", "Интервал", 440, 46);
  interval_spin_edit_ = new IntervalSpinEdit(p);
  interval_spin_edit_->setObjectName("IntervalSpinEdit");
  interval_spin_edit_->setGeometry(496, 40, 56, kButtonHeight);
  // Too narrow a window (a small screen at a large scale): the port and the
  // interval in a third row under the buttons.
  top_panel_->AddMovable(port_label, {16, 78});
  top_panel_->AddMovable(port_combo_box_, {72, 72});
  top_panel_->AddMovable(interval_label, {168, 78});
  top_panel_->AddMovable(interval_spin_edit_, {232, 72});
  BuildSampleField();

  connect(start_button_, &QPushButton::clicked, this, &TMainForm::StartButtonClick);
  connect(stop_button_, &QPushButton::clicked, this, &TMainForm::StopButtonClick);
  connect(dev_mode_button_, &QPushButton::clicked, this, &TMainForm::DevModeButtonClick);
  connect(get_note_button_, &QPushButton::clicked, this, &TMainForm::GetNoteButtonClick);
  connect(clear_note_button_, &QPushButton::clicked, this, &TMainForm::ClearNoteButtonClick);
  connect(clear_grid_button_, &QPushButton::clicked, this, &TMainForm::ClearGridClick);
  connect(copy_grid_button_, &QPushButton::clicked, this, &TMainForm::CopyGridClick);
  connect(save_grid_button_, &QPushButton::clicked, this, &TMainForm::SaveGridClick);
  connect(port_combo_box_, &PopupComboBox::ClosedUp, this, &TMainForm::PortComboBoxCloseUp);
  // Choosing with the arrow keys on the closed list keeps the menu in step too.
  connect(port_combo_box_, &QComboBox::activated, this, &TMainForm::PortComboBoxCloseUp);
  connect(interval_spin_edit_, &IntervalSpinEdit::TextChanged, this,
          &TMainForm::IntervalSpinEditChange);
}

void TMainForm::BuildMenus() {
  QMenuBar* m_main = menuBar();
  m_main->setObjectName("MMain");

  m_file_ = m_main->addMenu("&File");
  m_file_->setObjectName("MFile");
  connect(MakeItem(m_file_, "MINew", "&New"), &QAction::triggered, this, &TMainForm::ANewExecute);
  m_file_->addSeparator()->setObjectName("N0");
  connect(MakeItem(m_file_, "MIOpen", "&Open", QKeySequence(Qt::CTRL | Qt::Key_O)),
          &QAction::triggered, this, &TMainForm::AOpenExecute);
  connect(MakeItem(m_file_, "MenuItem1", "&Save as ..."), &QAction::triggered, this,
          &TMainForm::ASaveAsExecute);
  connect(MakeItem(m_file_, "MIClose", "&Close"), &QAction::triggered, this,
          &TMainForm::ACloseExecute);
  m_file_->addSeparator()->setObjectName("N1");
  connect(MakeItem(m_file_, "MIQuit", "&Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)),
          &QAction::triggered, this, &TMainForm::MIQuitClick);
  // While the lock disables the File menu, Ctrl+Q still does what the
  // window's close button does: stop the work and close.
  busy_quit_ = new QAction(this);
  busy_quit_->setObjectName("BusyQuit");
  busy_quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  busy_quit_->setEnabled(false);
  addAction(busy_quit_);
  connect(busy_quit_, &QAction::triggered, this, &TMainForm::MIQuitClick);

  m_ports_ = m_main->addMenu("&Ports...");
  m_ports_->setObjectName("MPorts");
  connect(MakeItem(m_ports_, "MIRefreshP", "&Refresh"), &QAction::triggered, this,
          &TMainForm::MIRefreshPClick);
  m_ports_->addSeparator()->setObjectName("N3");
  port_items_ = new QActionGroup(this);
  port_items_->setObjectName("PortItems97");
  port_items_->setExclusive(true);
  connect(port_items_, &QActionGroup::triggered, this, &TMainForm::PortMenuItemClick);

  // A title without items: clicking it runs the command at once.
  m_mode_ = m_main->addAction("&Mode");
  m_mode_->setObjectName("MMode");
  connect(m_mode_, &QAction::triggered, this, &TMainForm::DevModeButtonClick);

  m_view_ = m_main->addMenu("&View");
  m_view_->setObjectName("MView");
  connect(MakeItem(m_view_, "MIPlot", "&Plot", QKeySequence(Qt::CTRL | Qt::Key_G)),
          &QAction::triggered, this, &TMainForm::APlotExecute);
  connect(MakeItem(m_view_, "MIJournal", "Журнал изменений", QKeySequence(Qt::CTRL | Qt::Key_J)),
          &QAction::triggered, this, &TMainForm::AJournalExecute);
  BuildPublishMenu();
  BuildRecordsMenu();
  QMenu* help = m_main->addMenu("&Help");
  help->setObjectName("MHelp");
  connect(MakeItem(help, "MIAbout", "О программе"), &QAction::triggered, this,
          &TMainForm::AboutExecute);
}

void TMainForm::AboutExecute() {
  options_.prompts.inform(
      this, QString("ionlog %1\n\n"
                    "Сбор измерений иономера по последовательному порту в файлы dBase III.\n\n"
                    "Copyright © 2026 the ionlog developers.\n"
                    "Лицензия: GNU General Public License, версия 3 или более поздняя "
                    "(GPL-3.0-or-later). Программа поставляется без каких-либо гарантий.\n\n"
                    "%2")
                .arg(IONLOG_VERSION, IONLOG_CONTACT));
}

void TMainForm::BuildStatusBar() {
  status_bar1_ = new QStatusBar(this);
  status_bar1_->setObjectName("StatusBar1");
  status_bar1_->setFixedHeight(kStatusBarHeight);
  status_bar1_->setSizeGripEnabled(false);
  for (int i = 0; i < 3; ++i) {
    status_panels_[i] = new QLabel(status_bar1_);
    status_panels_[i]->setObjectName(QString("StatusPanel%1").arg(i));
    status_panels_[i]->setFixedWidth(kStatusPanelWidth);
    status_panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status_bar1_->addWidget(status_panels_[i]);
  }
  status_panels_[0]->setText("Status:");
  // Beside the three panels: the recording state, and the offer to undo a Clear.
  recording_label_ = new QLabel(status_bar1_);
  recording_label_->setObjectName("RecordingPanel");
  recording_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  status_bar1_->addWidget(recording_label_, 1);
  clear_undo_ = new QWidget(status_bar1_);
  clear_undo_->setObjectName("ClearUndo");
  auto* undo_layout = new QHBoxLayout(clear_undo_);
  undo_layout->setContentsMargins(0, 0, 0, 0);
  clear_undo_label_ = new QLabel(clear_undo_);
  undo_layout->addWidget(clear_undo_label_);
  auto* undo_button = new QPushButton("Отменить", clear_undo_);
  undo_button->setObjectName("UndoClearButton");
  undo_button->setFixedHeight(kStatusBarHeight - 4);
  undo_layout->addWidget(undo_button);
  connect(undo_button, &QPushButton::clicked, this, &TMainForm::UndoClearClick);
  status_bar1_->addPermanentWidget(clear_undo_);
  clear_undo_->hide();
  setStatusBar(status_bar1_);
  status_bar1_->installEventFilter(this);
}

void TMainForm::FormCreate() {
  IntervalSpinEditChange();
  status_progress_bar_ = new QProgressBar(status_bar1_);
  status_progress_bar_->setObjectName("StatusProgressBar");
  status_progress_bar_->setTextVisible(false);
  status_progress_bar_->hide();
  status_progress_bar_->setGeometry(0, 0, status_bar1_->width() - 2, status_bar1_->height() - 2);
  status_progress_bar_->setMaximum(kProgressMaximum);
  status_progress_bar_->setValue(0);
}

void TMainForm::StatusBar1Resize() {
  status_progress_bar_->setGeometry(1, 0, status_bar1_->width() - 2, status_bar1_->height() - 2);
  status_progress_bar_->setMaximum(kProgressMaximum);
  status_progress_bar_->raise();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == status_bar1_ && event->type() == QEvent::Resize) StatusBar1Resize();
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::SetControlsEnabled(bool enabled) {
  for (QWidget* control : std::initializer_list<QWidget*>{start_button_, dev_mode_button_,
                                                          get_note_button_, clear_note_button_}) {
    control->setEnabled(enabled);
  }
  SetMenuEnabled(m_file_, enabled);
  busy_quit_->setEnabled(!enabled);
  SetMenuEnabled(m_ports_, enabled);
  m_mode_->setEnabled(enabled);
  for (QWidget* control : std::initializer_list<QWidget*>{clear_grid_button_, save_grid_button_,
                                                          copy_grid_button_, port_combo_box_}) {
    control->setEnabled(enabled);
  }
}

void TMainForm::LockControls() {
  SetControlsEnabled(false);
  target_dbf_->DisableControls();
}

void TMainForm::UnlockControls() {
  SetActivityRed(false);
  SetControlsEnabled(true);
  Guarded([this] {
    if (target_dbf_->IsOpen() && target_dbf_->RecordCount() > 0) target_dbf_->First();
  });
  target_dbf_->EnableControls();
}

void TMainForm::ShowStatus(const std::string& text) {
  QString shown = QString::fromStdString(text);
  // Nothing has answered on this port since Start: perhaps there is no meter
  // at all, and the new user is looking for the simulated one.
  if (text == kNoAnswerStatus && port_combo_box_->currentText() != kDemoPortName) {
    shown += QString(" — прибора нет? Выберите порт %1").arg(kDemoPortName);
    if (!demo_offered_) {
      demo_offered_ = true;
      options_.prompts.hint(
          this, QString("Прибор не отвечает на порту %1.\n\nЧтобы опробовать программу без "
                        "прибора, нажмите «Стоп», выберите порт %2 (имитатор прибора) и нажмите "
                        "«Пуск».")
                    .arg(port_combo_box_->currentText(), kDemoPortName));
    }
  }
  // The whole text, however long: the panel widens for it.
  QLabel* panel = status_panels_[1];
  panel->setText(shown);
  panel->setToolTip(shown.trimmed());
  panel->setFixedWidth(std::max(kStatusPanelWidth, panel->sizeHint().width()));
  if (recording_.Recording()) {
    const bool was_silent = recording_.MeterSilent();
    recording_.LinkStatus(text, QTime::currentTime());
    ShowRecording();
    // The link lost (the meter silent, the port gone) and back, as the
    // status bar tells them.
    if (text == kPortLostStatus || (!was_silent && recording_.MeterSilent())) {
      journal_->Note("link_lost", {{"status", text}});
    } else if (text == kPortBackStatus) {
      journal_->Note("link_back", {{"status", text}});
    }
  }
  status_bar1_->repaint();
}

void TMainForm::ShowRecording() {
  recording_label_->setText(recording_.Text());
  recording_label_->setToolTip(recording_.Text());
  recording_label_->setStyleSheet(
      !recording_.Recording() ? QString()
      : recording_.MeterSilent()
          ? QString("QLabel { color: white; background: #c00000; font-weight: bold; }")
          : QString("QLabel { color: #006000; font-weight: bold; }"));
  setWindowTitle(QString::fromStdString(title_) + recording_.TitleSuffix());
}

void TMainForm::SetActivityRed(bool red) {
  QPalette colours = panel_status_->palette();
  colours.setColor(QPalette::Window, red ? QColor(255, 0, 0) : palette().color(QPalette::Button));
  panel_status_->setPalette(colours);
  panel_status_->update();
}

bool TMainForm::Guarded(const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (const std::exception& error) {
    options_.prompts.show_error(this, QString::fromStdString(error.what()));
    return false;
  }
}

void TMainForm::MIQuitClick() { close(); }

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_once_) return;
  shown_once_ = true;
  Guarded([this] { RestoreSettings(); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (WorkersAlive()) {
    // The data file may close only after every worker writing to it has ended:
    // stop them, and close again once they are gone. Waiting here instead would
    // block the requests they need the GUI thread for.
    event->ignore();
    closing_ = true;
    timer1_.stop();
    for (const auto& [id, worker] : workers_) worker->Stop();
    mode_form_->close();  // a settings worker ends when its dialog closes
    QTimer::singleShot(50, this, &TMainForm::close);
    return;
  }
  if (WaitingForReceipts()) {
    event->ignore();
    QTimer::singleShot(100, this, &TMainForm::close);
    return;
  }
  closing_ = false;
  SaveSettings();
  // Closed here, not by the destructor, so that a disk that failed a sync
  // since the last row is still reported.
  Guarded([this] { target_dbf_->Close(); });
  event->accept();
}

void TMainForm::SaveSettings() {
  Guarded([this] {
    IniPropStorage1SavingProperties();
    const QRect bounds = geometry();  // what the restore sets
    ini_prop_storage1_.Save({bounds.x(), bounds.y(), bounds.width(), bounds.height()});
  });
}

}  // namespace ionlog
