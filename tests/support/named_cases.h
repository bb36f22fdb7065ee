// SPDX-License-Identifier: GPL-3.0-or-later
// Tables of test cases that carry a `name`: gtest prints a case by its name,
// not its bytes, and names each test after it. A test file says
// `using test::PrintTo;` in the namespace of its case types, where gtest
// looks for the printer.
#pragma once

#include <ostream>
#include <string>

namespace ionlog::test {

template <typename Case>
concept NamedCase = requires(const Case& c) {
  std::string(c.name);
};

template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The name generator for INSTANTIATE_TEST_SUITE_P.
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};

}  // namespace ionlog::test
