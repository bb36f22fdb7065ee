// The main window MainForm: acquisition controls, the measurement grid, the
// status bar and the main menu. Its handlers turn the operator's actions into
// polling, one-shot device operations, data-file, grid and settings work.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/prompts.h"
#include "app/settings_store.h"

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace ionlog {

class GridModel;
class GridView;
class IntervalSpinEdit;
class MeasurementTable;
class PopupComboBox;

// Where the window's ports come from: names in any order, of which those
// outside the length bounds are left out.
struct PortSource {
  std::function<std::vector<std::string>()> names;
  std::size_t min_length = 0;
  std::size_t max_length = static_cast<std::size_t>(-1);
};

struct MainFormOptions {
  std::string ini_path = "INI.ini";
  PortSource ports;        // empty: the system's serial ports
  Prompts prompts;         // empty functions: the Qt dialogs
  std::function<void()> end_application;  // empty: QCoreApplication::exit
};

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainForm(MainFormOptions options = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  MeasurementTable& Table() { return *target_dbf_; }
  GridView& Grid() { return *grid_; }
  QTimer& Timer1() { return timer1_; }
  QProgressBar& StatusProgressBar() { return *status_progress_bar_; }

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
  void MIQuitClick();
  void MIRefreshPClick();
  void PortComboBoxCloseUp();
  void PortMenuItemClick(QAction* item);
  void StatusBar1Resize();

  // --- the control lock and the indicators, run on the GUI thread ---
  void LockControls();
  void UnlockControls();
  void ShowStatus(const QString& text);
  void SetActivityRed(bool red);
  // The rebuilt port list, in the order shown.
  void RefreshPortList();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPanel();
  void BuildMenus();
  void BuildStatusBar();
  void FormCreate();
  void SetControlsEnabled(bool enabled);
  // Runs a handler's work; a failure that escapes it is shown in an error box.
  void Guarded(const std::function<void()>& work);
  void IniPropStorage1RestoreProperties();
  void IniPropStorage1SavingProperties();
  void RestoreSettings();
  void SaveSettings();
  void CheckPortItem(const QString& caption);

  MainFormOptions options_;
  SettingsStore ini_prop_storage1_;
  std::unique_ptr<MeasurementTable> target_dbf_;
  GridModel* ion_datasource_ = nullptr;
  GridView* grid_ = nullptr;
  QTimer timer1_;

  QFrame* top_panel_ = nullptr;
  QPushButton* start_button_ = nullptr;
  QPushButton* stop_button_ = nullptr;
  QFrame* panel_status_ = nullptr;
  QPushButton* dev_mode_button_ = nullptr;
  QLabel* port_label_ = nullptr;
  PopupComboBox* port_combo_box_ = nullptr;
  QPushButton* get_note_button_ = nullptr;
  QPushButton* clear_note_button_ = nullptr;
  QPushButton* clear_grid_button_ = nullptr;
  QPushButton* copy_grid_button_ = nullptr;
  QPushButton* save_grid_button_ = nullptr;
  QLabel* interval_label_ = nullptr;
  IntervalSpinEdit* interval_spin_edit_ = nullptr;

  QMenu* m_file_ = nullptr;
  QMenu* m_ports_ = nullptr;
  QAction* m_mode_ = nullptr;
  QAction* mi_refresh_p_ = nullptr;
  QActionGroup* port_items_ = nullptr;  // radio group 97

  QStatusBar* status_bar1_ = nullptr;
  QLabel* status_panels_[3] = {};
  QProgressBar* status_progress_bar_ = nullptr;

  bool shown_once_ = false;
};

}  // namespace ionlog
