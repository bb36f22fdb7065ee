// SPDX-License-Identifier: GPL-3.0-or-later
// The documents folder the window uses, through Qt: the same answers as the
// command line's.
#include <gtest/gtest.h>

#include "app/documents_folder.h"
#include "support/documents_cases.h"
#include "support/named_cases.h"

namespace ionlog::test {
namespace {

TEST_P(DocumentsFolderCases, AsTheDesktopSays) {
  EXPECT_EQ(DocumentsLocation().toStdString(), Expected());
}

INSTANTIATE_TEST_SUITE_P(Window, DocumentsFolderCases, ::testing::ValuesIn(DocumentsCases()),
                         CaseName());

}  // namespace
}  // namespace ionlog::test
