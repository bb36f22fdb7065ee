// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: any bytes as a row message from the broker. Reading must never
// crash or hang; a message that is taken is written again and read back to the
// same message (what the gatherer stores is what the bench meant).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "central/row_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  ionlog::RowMessage row;
  try {
    row = ionlog::ParseRowMessage(json);
  } catch (const std::runtime_error&) {
    return 0;
  }
  const std::string written = ionlog::RowMessageJson(row);
  std::string again;
  try {
    again = ionlog::RowMessageJson(ionlog::ParseRowMessage(written));
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "a message taken was written as one refused: %s\n%s\n", e.what(),
                 written.c_str());
    std::abort();
  }
  if (again != written) {
    std::fprintf(stderr, "a message changed on its way back:\n%s\n%s\n", written.c_str(),
                 again.c_str());
    std::abort();
  }
  return 0;
}
