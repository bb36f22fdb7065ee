// SPDX-License-Identifier: GPL-3.0-or-later
// The main window MainForm: acquisition controls, the measurement grid, the
// status bar and the main menu. Its handlers turn the operator's actions into
// polling, one-shot device operations, data-file, grid and settings work. It
// carries out the workers' requests (on the GUI thread) and gives the data
// files the window title and the setting DB.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/prompts.h"
#include "app/recording_status.h"
#include "app/records_settings.h"
#include "app/save_as.h"
#include "app/settings_store.h"
#include "app/window_publishing.h"
#include "device/command_frame.h"
#include "device/settings_dialog_contents.h"
#include "device/worker_host.h"
#include "files/data_file_controller.h"

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace ionlog {

class BevelPanel;
class GridModel;
class GridView;
class IntervalSpinEdit;
class JournalWindow;
class MeasurementTable;
class TableJournal;
class PlotWindow;
class PopupComboBox;
class QtWorkerHost;
class TIonRSThread;
class TModeForm;
class TopPanel;

// Where the window's ports come from: names in any order, of which those
// outside the length bounds are left out. The virtual ports follow them.
struct PortSource {
  std::function<std::vector<std::string>()> names;
  std::size_t min_length = 0;
  std::size_t max_length = static_cast<std::size_t>(-1);
};

struct MainFormOptions {
  std::string ini_path;  // empty: SettingsFilePath of the current folder
  // Where new data files are made under the automatic name, and where the file
  // dialogs start without a current file; empty: the executable's folder.
  std::string program_folder;
  PortSource ports;                       // empty: the system's serial ports
  Prompts prompts;                        // empty functions: the Qt dialogs
  SaveDialogRunner save_dialog;           // New and Save as; empty: the Qt dialog
  std::function<void()> end_application;  // empty: QCoreApplication::exit
};

class TMainForm : public QMainWindow, private WorkerHost, private DataFileHost {
  Q_OBJECT

 public:
  // The caption at start and while no data file is open.
  static constexpr char kCaption[] = "Сбор данных";

  explicit TMainForm(MainFormOptions options = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  MeasurementTable& Table() { return *target_dbf_; }
  GridView& Grid() { return *grid_; }
  TModeForm& ModeForm() { return *mode_form_; }
  QTimer& Timer1() { return timer1_; }
  QProgressBar& StatusProgressBar() { return *status_progress_bar_; }
  // The newest worker while it has not ended; empty otherwise.
  const std::shared_ptr<TIonRSThread>& CurrentWorker() const { return current_worker_; }
  // Whether any worker started by this window has not yet ended.
  bool WorkersAlive();
  // Whether Close should wait on for the central store's receipts: rows wait
  // and kCloseWaitsForReceipts has not passed; says so in the status bar.
  bool WaitingForReceipts();
  static constexpr auto kCloseWaitsForReceipts = std::chrono::seconds(5);

  // --- handlers ---
  void StartButtonClick();
  void StopButtonClick();
  void IntervalSpinEditChange();
  void Timer1Timer();
  void DevModeButtonClick();
  void GetNoteButtonClick();
  void ClearNoteButtonClick();
  void ClearGridClick();
  void CopyGridClick();
  void SaveGridClick();
  void ANewExecute();
  void AOpenExecute();
  void ASaveAsExecute();
  void ACloseExecute();
  // View > Plot: shows the plot window, made on first use.
  void APlotExecute();
  // Help > «О программе»: the version, the licence and the project's address.
  void AboutExecute();
  // The plot window once shown; nullptr before.
  PlotWindow* Plot() { return plot_window_; }
  // View > «Журнал изменений»: the current file's journal, made on first use.
  void AJournalExecute();
  // The journal shown for the grid's row (from 0) alone.
  void RowHistoryExecute(int row);
  // The journal window once shown; nullptr before.
  JournalWindow* JournalView() { return journal_window_; }
  void MIQuitClick();
  void MIRefreshPClick();
  void MIPublishClick();  // Publish → Settings...
  void PortComboBoxCloseUp();
  void PortMenuItemClick(QAction* item);
  void StatusBar1Resize();
  void RefreshPortList();
  // Puts back the rows the last Clear hid, offered until the next row or file change.
  void UndoClearClick();

  // --- the workers' requests, on the GUI thread ---
  void LockControls() override;
  void UnlockControls() override;
  void ShowStatus(const std::string& text) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // WorkerHost
  void AppendMeasurement(const MeasurementRecord& record, bool show_row) override;
  void ActivityIndicator(bool red) override;
  void ShowProgress() override;
  void ProgressStep() override;
  void HideProgress() override;
  void ShowMessage(const std::string& text) override;
  void ShowSettingsDialog(const SettingsDialogContents& contents,
                          TIonRSThread& settings_worker) override;
  void RefreshSettingsDialog(const SettingsDialogContents& contents) override;
  void RequestApplicationEnd() override;
  void WorkerEnded(std::uint64_t worker_id) override;
  // DataFileHost
  void SetWindowTitle(const std::string& title) override;
  std::string SettingDb() const override;
  void SetSettingDb(const std::string& path) override;
  std::string ProgramFolder() const override;
  std::string DocumentsFolder() const override;

  void BuildPanel();
  void BuildMenus();
  void BuildStatusBar();
  void FormCreate();
  void SetControlsEnabled(bool enabled);
  void SetActivityRed(bool red);
  // Runs a handler's work; a failure that escapes it is shown in an error box.
  // Returns whether the work completed.
  bool Guarded(const std::function<void()>& work);
  // Creates a device worker on the selected port and makes it CurrentWorker.
  void StartDeviceWorker(bool start_parked, DeviceCommand command);
  // A selection of the open mode dialog, sent by the settings worker's port.
  void StartSetCommand(DeviceCommand command, std::uint8_t parameter);
  void Adopt(std::shared_ptr<TIonRSThread> worker);
  // Creates the automatic data file unless a table is open.
  void EnsureDataFile();
  // Beside the current data file, else beside the program.
  QString DataFileFolder() const;
  void IniPropStorage1RestoreProperties();
  void IniPropStorage1SavingProperties();
  // The port and the window's place and size into the INI file.
  void SaveSettings();
  void RestoreSettings();
  // main_form_publish.cpp: the Publish menu, and publishing by the settings.
  void BuildPublishMenu();
  // Without a password of its own the settings take the one typed this run.
  void ApplyPublishSettings(PublishSettings settings);
  // At the start: asks for the password that nothing else gives.
  void AskPublishPassword(const PublishSettings& settings);
  void CheckPortItem(const QString& caption);
  // The recording state into the status bar and the title.
  void ShowRecording();
  // The offer to undo the last Clear, shown while there is one.
  void ShowClearUndo(std::vector<std::uint8_t> cleared, std::int64_t rows);
  // main_form_records.cpp: the sample field, the Records menu, the reason
  // asked for a change of what was stored, the window's events in the journal.
  void BuildSampleField();
  void BuildRecordsMenu();
  void ApplyRecordsSettings(const RecordsSettings& settings);
  void ChangeRecordsSettings(const RecordsSettings& settings);
  // Whether the change (in words) may go ahead: always while no reason is
  // asked; else once the operator gave one, which the journal then records.
  bool ReasonGiven(const QString& change);
  // The remark of a new row, with the sample when the settings say so.
  std::string NoteOfNewRow(const std::string& note) const;
  void NoteSettingsChanges(const SettingsDialogContents& now);
  void NotePublishing(const PublishSettings& settings);

  MainFormOptions options_;
  SettingsStore ini_prop_storage1_;
  // Before the table, which tells it of every write until it is gone.
  std::unique_ptr<WindowPublishing> publishing_;
  std::string publish_password_;  // typed this run, kept in memory only
  std::unique_ptr<MeasurementTable> target_dbf_;
  // The lab records of every file the table writes; goes before the table.
  std::unique_ptr<TableJournal> journal_;
  std::unique_ptr<QtWorkerHost> worker_host_;
  GridModel* ion_datasource_ = nullptr;
  GridView* grid_ = nullptr;
  TModeForm* mode_form_ = nullptr;
  PlotWindow* plot_window_ = nullptr;
  QTimer timer1_;
  // The save dialog SDDBA, shared by New and Save as, so that the last name
  // and filter entry carry over.
  SaveDialogState sddba_;

  TopPanel* top_panel_ = nullptr;
  QPushButton* start_button_ = nullptr;
  QPushButton* stop_button_ = nullptr;
  BevelPanel* panel_status_ = nullptr;
  QPushButton* dev_mode_button_ = nullptr;
  PopupComboBox* port_combo_box_ = nullptr;
  QPushButton* get_note_button_ = nullptr;
  QPushButton* clear_note_button_ = nullptr;
  QPushButton* clear_grid_button_ = nullptr;
  QPushButton* copy_grid_button_ = nullptr;
  QPushButton* save_grid_button_ = nullptr;
  IntervalSpinEdit* interval_spin_edit_ = nullptr;
  QLineEdit* sample_edit_ = nullptr;

  QMenu* m_file_ = nullptr;
  QMenu* m_ports_ = nullptr;
  QAction* m_mode_ = nullptr;
  QMenu* m_view_ = nullptr;
  QAction* busy_quit_ = nullptr;        // Ctrl+Q while the File menu is locked
  QActionGroup* port_items_ = nullptr;  // radio group 97
  QAction* sample_in_remark_item_ = nullptr;
  QAction* ask_reason_item_ = nullptr;
  RecordsSettings records_;
  JournalWindow* journal_window_ = nullptr;
  // The meter's settings as the mode dialog last showed them.
  std::optional<SettingsDialogContents> meter_settings_;
  bool publishing_on_ = false;

  QStatusBar* status_bar1_ = nullptr;
  QLabel* status_panels_[3] = {};
  QProgressBar* status_progress_bar_ = nullptr;
  QLabel* recording_label_ = nullptr;
  RecordingStatus recording_;
  std::uint64_t polling_worker_ = 0;  // the worker of the last Start
  std::string title_;                 // the data file's title, without the recording state
  QWidget* clear_undo_ = nullptr;  // "the table was cleared" and «Отменить»
  QLabel* clear_undo_label_ = nullptr;
  std::vector<std::uint8_t> cleared_rows_;  // what the last Clear hid; empty: nothing to undo
  // Records the last notebook download stored; unknown before one and after a clear.
  std::optional<std::int64_t> notebook_records_;

  std::shared_ptr<TIonRSThread> current_worker_;
  // Every worker started here until it has ended, so that the window can stop
  // them and wait for them when it closes.
  std::map<std::uint64_t, std::shared_ptr<TIonRSThread>> workers_;
  TIonRSThread* settings_worker_ = nullptr;  // while its dialog is shown
  bool shown_once_ = false;
  bool demo_offered_ = false;  // the hint to try DEMO is given once a run
  bool closing_ = false;       // the window waits for its workers to end
  // Until when Close waits for the central store to confirm the rows (set at the first try).
  std::optional<std::chrono::steady_clock::time_point> receipts_deadline_;
};

}  // namespace ionlog
