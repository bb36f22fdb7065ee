#include "testlib_app.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>

namespace ionlog::test {

QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "ionlog-test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's own globals may be gone by the time statics are.
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

ScratchFolder::ScratchFolder() {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  path_ = std::filesystem::temp_directory_path() /
          ("ionlog_app_" + std::to_string(QCoreApplication::applicationPid()) + "_" +
           (info != nullptr ? std::string(info->name()) : std::string("x")) + "_" +
           std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

MainFormOptions TestOptions(const ScratchFolder& folder, PromptLog& log) {
  TestApplication();
  MainFormOptions options;
  options.ini_path = folder.File("INI.ini");
  options.program_folder = folder.Path().string();
  options.ports = {[] { return std::vector<std::string>{}; }};
  options.prompts.inform = [&log](QWidget*, const QString& text) { log.informed.push_back(text); };
  options.prompts.show_error = [&log](QWidget*, const QString& m) { log.errors.push_back(m); };
  options.prompts.confirm = [&log](QWidget*, const QString& question) {
    log.questions.push_back(question);
    if (log.answers.empty()) return true;
    const bool answer = log.answers.front();
    log.answers.pop_front();
    return answer;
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

bool WaitFor(const std::function<bool()>& done, int deadline_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < deadline_ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return done();
}

}  // namespace ionlog::test
