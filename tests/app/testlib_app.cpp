// SPDX-License-Identifier: GPL-3.0-or-later
#include "testlib_app.h"

#include <QCoreApplication>
#include <QDialog>
#include <filesystem>
#include <fstream>
#include <string>

namespace ionlog::test {

MainFormOptions TestOptions(const TempDir& folder, PromptLog& log) {
  TestApplication();
  MainFormOptions options;
  options.ini_path = folder.File("INI.ini");
  options.program_folder = folder.path();
  options.ports = {[] { return std::vector<std::string>{}; }};
  options.prompts.inform = [&log](QWidget*, const QString& text) { log.informed.push_back(text); };
  options.prompts.hint = [&log](QWidget*, const QString& text) { log.hints.push_back(text); };
  options.prompts.show_error = [&log](QWidget*, const QString& m) { log.errors.push_back(m); };
  options.prompts.confirm = [&log](QWidget*, const QString& question) {
    log.questions.push_back(question);
    if (log.answers.empty()) return true;
    const bool answer = log.answers.front();
    log.answers.pop_front();
    return answer;
  };
  options.prompts.ask_reason = [&log](QWidget*, const QString& what) {
    log.reason_requests.push_back(what);
    if (log.reasons.empty()) return QString();
    const QString reason = log.reasons.front();
    log.reasons.pop_front();
    return reason;
  };
  options.prompts.ask_password = [&log](QWidget*, const QString& question) {
    log.password_questions.push_back(question);
    return QString();
  };
  options.prompts.open_file_name = [&log](QWidget*, const FileDialogRequest& request) {
    log.file_requests.push_back({request.title, request.folder, request.filter});
    if (log.chosen_files.empty()) return QString();
    const QString file = log.chosen_files.front();
    log.chosen_files.pop_front();
    return file;
  };
  options.save_dialog = [&log](QWidget*, SaveDialogState& state) {
    log.file_requests.push_back({"Save file as", state.folder, state.filters.join(";;")});
    if (log.chosen_files.empty()) return false;
    state.file_name = log.chosen_files.front();
    log.chosen_files.pop_front();
    if (!log.chosen_filters.empty()) {
      state.filter_index = log.chosen_filters.front();
      log.chosen_filters.pop_front();
    }
    return true;
  };
  options.prompts.exec_dialog = [&log](QDialog& dialog) {
    dialog.show();
    if (log.dialog_script) log.dialog_script(dialog);
    dialog.hide();
  };
  options.end_application = [&log] { ++log.end_requests; };
  return options;
}

MainFormOptions MeterOptions(const TempDir& folder, PromptLog& log, const SimulatedMeter& meter) {
  MainFormOptions options = TestOptions(folder, log);
  const std::string path = meter.SlavePath();
  options.ports = {[path] { return std::vector<std::string>{path}; }};
  return options;
}

bool UseOffscreenScreen(int width, int height, int scale) {
  // Qt splits the platform's arguments at colons, so the file is named
  // relative to the current folder: an absolute path on Windows has a drive
  // letter and its colon. The file goes when the test program ends.
  static const struct ScreenFile {
    std::string name =
        "ionlog-screen-" + std::to_string(QCoreApplication::applicationPid()) + ".json";
    ~ScreenFile() {
      std::error_code ignored;
      std::filesystem::remove(name, ignored);
    }
  } file;
  std::ofstream(file.name) << R"({"screens": [{"name": "only", "x": 0, "y": 0, "width": )" << width
                           << R"(, "height": )" << height << "}]}";
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + file.name.c_str());
  if (scale != 1) qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
  return true;
}

bool WaitUntilIdle(TMainForm& form) {
  if (!WaitFor([&] { return !form.WorkersAlive(); })) return false;
  // A worker queues its last requests before it counts as ended: deliver them.
  QCoreApplication::sendPostedEvents();
  return true;
}

}  // namespace ionlog::test
