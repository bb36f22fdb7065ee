// SPDX-License-Identifier: GPL-3.0-or-later
// The documents folder the command line uses, read from the desktop's
// user-dirs.dirs.
#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "support/documents_cases.h"
#include "support/named_cases.h"

namespace ionlog::test {
namespace {

TEST_P(DocumentsFolderCases, AsTheDesktopSays) { EXPECT_EQ(DocumentsFolder(), Expected()); }

INSTANTIATE_TEST_SUITE_P(CommandLine, DocumentsFolderCases, ::testing::ValuesIn(DocumentsCases()),
                         CaseName());

}  // namespace
}  // namespace ionlog::test
