// SPDX-License-Identifier: GPL-3.0-or-later
// Where the desktop says the documents folder is: one table of cases (a home
// folder, its user-dirs.dirs, the environment) for every reader of it, so
// that the window and the command line are held to the same answers.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/files.h"

namespace ionlog::test {

struct DocumentsCase {
  const char* name;
  const char* user_dirs;       // the desktop's user-dirs.dirs; nullptr: none
  bool config_home_elsewhere;  // $XDG_CONFIG_HOME names the folder that holds it
  const char* env_documents;   // $XDG_DOCUMENTS_DIR; nullptr: unset
  const char* expected;        // "~" stands for the home folder
};

std::vector<DocumentsCase> DocumentsCases();

// Sets up a case in a fresh home folder for the test's run; the environment
// is given back afterwards.
class DocumentsFolderCases : public ::testing::TestWithParam<DocumentsCase> {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The case's expected folder with the home folder put in.
  std::string Expected() const;

 private:
  TempDir home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace ionlog::test
