// SPDX-License-Identifier: GPL-3.0-or-later
// One measurement row as the acquisition builds it: the instrument's numbers
// and the texts shown in the grid. N is assigned when the row is stored.
#pragma once

#include <string>

namespace ionlog {

struct MeasurementRecord {
  int ndev = 0;  // instrument serial number, 0..65535
  int mode = 0;  // measurement mode number
  int chan = 0;  // channel number
  // Texts are UTF-8; an empty text is a field left blank.
  std::string unit;
  std::string ion;
  std::string value;
  std::string t;
  std::string dev_time;
  std::string dev_date;
  std::string time;
  std::string date;
  std::string note;
};

}  // namespace ionlog
